// Glue between posts and the card designer: the design choices a post stores, and drawing one
// designed text or audio card with its fonts, picture and waveform ready. Calls block; the
// steps make them from a worker.
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fonts/caption_font_reference.h"
#include "media/card_design.h"
#include "media/card_geometry.h"
#include "media/card_text_layout.h"
#include "media/photo_pixels.h"
#include "media/text_card_background.h"
#include "media/waveform_levels.h"
#include "model/audio_tags.h"
#include "model/media_attachment.h"
#include "model/post.h"
#include "model/post_overrides.h"
#include "platform/app_storage.h"
#include "util/json.h"

namespace tolvara {

class CardPictureCache;

// --- The post's design choices ----------------------------------------------------------------

// Every target's options cleaned of both designs, then given the designs that are set.
[[nodiscard]] Post withCardDesigns(const Post& post, const std::optional<Json>& audioDesign,
                                   const std::optional<Json>& textDesign);
// The overrides without "textCardDesign" and "audioCardDesign"; unchanged when neither is set.
[[nodiscard]] PostOverrides withoutCardDesigns(const PostOverrides& overrides);

// The design object of the first target that holds one.
[[nodiscard]] std::optional<Json> textCardDesignChoiceOfPost(const Post& post);
[[nodiscard]] std::optional<Json> audioCardDesignChoiceOfPost(const Post& post);
// The choice; else the design a sound video of the post was made with (an empty object when that
// video recorded none, which reads as no design); else nothing.
[[nodiscard]] std::optional<Json> audioCardDesignOfPost(const Post& post);
// The design the choice names, or the default's when there is no choice. An empty choice means
// no design: the default then does not apply.
[[nodiscard]] std::optional<CardDesign> effectiveCardDesign(const std::optional<Json>& choice,
                                                            const Json& fallback);

// --- Fonts --------------------------------------------------------------------------------------

// Whether the font can be drawn with, waiting at most the font system's own limit; a font still
// missing is reported to the user by the font system, naming `usage`.
[[nodiscard]] bool prepareCaptionFontForRender(const AppStorage& storage,
                                               const CaptionFontReference& font,
                                               const QString& usage);
// Every custom font of the design in turn; true when all of them are ready. A missing font
// never stops a picture: it is drawn with the default font.
[[nodiscard]] bool prepareCardDesignFonts(const AppStorage& storage, const CardDesign& design,
                                          const QString& usage);

// --- Pictures -----------------------------------------------------------------------------------

// Draws a designed text card as JPEG. No `handle` means none is drawn; a given one is drawn even
// where the design has no place for it, and an unbranded card leaves out the signature. Throws
// when drawing fails; a live preview passes its cache so only the changed layers are drawn again.
[[nodiscard]] QByteArray renderDesignedTextCard(
    const AppStorage& storage, const std::optional<TextCardBackdrop>& backdrop,
    const std::optional<std::string>& handle, const CardDesign& design, const std::string& platform,
    const CardSafeInsets& safe, const std::string& text, QSizeF size, bool branded,
    CardPictureCache* cache = nullptr);
// The picture of a designed audio card, PNG unless `png` is false. Throws when it cannot be made.
[[nodiscard]] QByteArray renderDesignedAudioCard(
    const AppStorage& storage, const std::optional<PhotoPixels>& picture, const CardDesign& design,
    const std::string& platform, const CardSafeInsets& safe, QSizeF size, const CardTexts& texts,
    const std::optional<WaveformLevels>& waveform, bool png = true,
    CardPictureCache* cache = nullptr);
// The picture at the path decoded to at most 1600 pixels on its longer side; nothing (logged)
// when it cannot be read or is no picture.
[[nodiscard]] std::optional<PhotoPixels> decodeCardPicture(const AppStorage& storage,
                                                           const std::filesystem::path& path);

// --- Waveforms ----------------------------------------------------------------------------------

// The sound's levels: measured for WAV and AIFF files, made up from the file's size, name and
// length for every other sound and for a file that cannot be measured. Kept per path for the
// life of the process; callers asking at once share one measurement.
[[nodiscard]] WaveformLevels waveformOfSound(const MediaAttachment& sound);
[[nodiscard]] bool measuresWaveformOf(std::string_view mimeType);
// The stable hash of the text read as a number, 0 .. 2^32 - 1.
[[nodiscard]] std::int64_t waveformSeed(std::string_view text);

// --- Audio card words ---------------------------------------------------------------------------

// Title (or the fallback), artist (or album artist), the album and year joined by " · ", and an
// empty handle: the handle never shows on an audio card.
[[nodiscard]] CardTexts audioCardTexts(const std::optional<AudioTags>& tags,
                                       const QString& fallbackTitle);

}  // namespace tolvara
