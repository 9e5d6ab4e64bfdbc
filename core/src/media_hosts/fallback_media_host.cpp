#include "media_hosts/fallback_media_host.h"

#include <stdexcept>
#include <utility>

#include "media_hosts/media_host_exception.h"
#include "media_hosts/media_host_support.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

bool fits(const MediaHost& host, std::int64_t size) {
  const auto limit = host.maxBytes();
  return !limit || *limit >= size;
}

std::string fileLabel(const MediaAttachment& file) {
  if (file.fileName) return *file.fileName;
  return file.isVideo() ? "the video" : "the image";
}

}  // namespace

FallbackMediaHost::FallbackMediaHost(std::shared_ptr<MediaHost> primary,
                                     std::shared_ptr<MediaHost> fallback, Logger log,
                                     FallbackReport onFallback)
    : primary_(std::move(primary)),
      fallback_(std::move(fallback)),
      onFallback_(std::move(onFallback)),
      log_(std::move(log)) {}

std::optional<std::int64_t> FallbackMediaHost::maxBytes() const {
  const auto first = primary_->maxBytes();
  const auto second = fallback_->maxBytes();
  if (!first || !second) return std::nullopt;
  return std::max(*first, *second);
}

std::string FallbackMediaHost::verifiedMessage() const {
  return primary_->verifiedMessage() + " Fallback: " + fallback_->verifiedMessage();
}

void FallbackMediaHost::report(const std::string& text) const {
  log_.warn(text);
  if (onFallback_) onFallback_(text);
}

HostedMedia FallbackMediaHost::viaFallback(const Store& into) const {
  HostedMedia hosted = into(*fallback_);
  hosted.hostId += kFallbackSuffix;
  return hosted;
}

HostedMedia FallbackMediaHost::upload(const MediaAttachment& file, const std::string& bytes,
                                      std::optional<std::chrono::seconds> ttl,
                                      const TolvaraHttp* via) {
  return store(file, static_cast<std::int64_t>(bytes.size()),
               [&](MediaHost& host) { return host.upload(file, bytes, ttl, via); });
}

HostedMedia FallbackMediaHost::uploadFile(const MediaAttachment& file,
                                          const std::filesystem::path& path,
                                          std::optional<std::chrono::seconds> ttl,
                                          const TolvaraHttp* via) {
  // Measured once here, so an unreadable file fails before either host is tried.
  const std::int64_t size = UploadContent::ofFile(path).size;
  return store(file, size, [&](MediaHost& host) { return host.uploadFile(file, path, ttl, via); });
}

HostedMedia FallbackMediaHost::store(const MediaAttachment& file, std::int64_t size,
                                     const Store& into) {
  if (!fits(*primary_, size)) {
    HostedMedia hosted = viaFallback(into);
    report(fileLabel(file) + " is larger than " + primary_->name() + " accepts, so " +
           fallback_->name() + " stored it.");
    return hosted;
  }

  std::optional<MediaHostException> primaryError;
  try {
    return into(*primary_);
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const MediaHostException& failure) {
    primaryError = failure;
  } catch (const std::logic_error&) {
    throw;  // a programming error, not a failure of the host
  } catch (const std::exception& failure) {
    primaryError =
        MediaHostException(primary_->name() + " couldn't store the file: " + failure.what(),
                           primary_->id(), std::nullopt, true);
  }

  if (!fits(*fallback_, size)) throw *primaryError;

  try {
    HostedMedia hosted = viaFallback(into);
    report(primary_->name() + " failed, so " + fallback_->name() + " stored " + fileLabel(file) +
           ". " + primaryError->message());
    return hosted;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& failure) {
    const auto* hostFailure = dynamic_cast<const MediaHostException*>(&failure);
    const std::string fallbackMessage = hostFailure ? hostFailure->message() : failure.what();
    const bool retryable = primaryError->retryable() || !hostFailure || hostFailure->retryable();
    throw MediaHostException("Neither media host could store the file. " + primaryError->message() +
                                 " The fallback, " + fallback_->name() + ": " + fallbackMessage,
                             primary_->id(), std::nullopt, retryable);
  }
}

void FallbackMediaHost::delete_(const HostedMedia& media) {
  const auto& id = media.hostId;
  if (id.size() >= kFallbackSuffix.size() &&
      id.compare(id.size() - kFallbackSuffix.size(), kFallbackSuffix.size(), kFallbackSuffix) ==
          0) {
    HostedMedia unmarked = media;
    unmarked.hostId.resize(id.size() - kFallbackSuffix.size());
    fallback_->delete_(unmarked);
    return;
  }
  primary_->delete_(media);
}

void FallbackMediaHost::verify() {
  primary_->verify();
  fallback_->verify();
}

}  // namespace tolvara
