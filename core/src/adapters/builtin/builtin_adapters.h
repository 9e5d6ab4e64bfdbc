// The adapters compiled into the application. Their order here is the order of every network
// list in the UI; the registry is built from them once at start-up.
#pragma once

#include <memory>
#include <vector>

#include "adapters/adapter_registry.h"
#include "adapters/nostr/unconfirmed_notes.h"
#include "adapters/platform_adapter.h"
#include "audio/image_codec.h"

namespace tolvara {

// What the application hands the built-in adapters from above the core.
struct BuiltinAdapterServices {
  // Converts sound covers for upload; without one, sound files go out without their cover.
  std::shared_ptr<const ImageCodec> imageCodec{};
  // Nostr notes no relay confirmed, kept between runs; without it, for the process only.
  std::shared_ptr<UnconfirmedNotes> nostrUnconfirmed{};
};

// New adapter objects on every call, in registry order.
[[nodiscard]] std::vector<std::shared_ptr<PlatformAdapter>> builtinAdapters(
    const BuiltinAdapterServices& services = {});

// A registry over a fresh built-in list.
[[nodiscard]] std::shared_ptr<AdapterRegistry> builtinRegistry(
    const BuiltinAdapterServices& services = {});

}  // namespace tolvara
