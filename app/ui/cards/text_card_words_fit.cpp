#include "ui/cards/text_card_words_fit.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <utility>

#include "media/card_design_edits.h"
#include "media/card_text_layout.h"
#include "media/font_references.h"
#include "media/text_card.h"
#include "media/text_card_background.h"
#include "media/text_card_painter.h"
#include "media/text_card_readers.h"
#include "media/text_card_view.h"
#include "platform/app_log.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "ui/cards/card_look.h"
#include "values/future_watch.h"

namespace tolvara {

namespace {

// One card's measure and how badly it fares: no room for the words, then no room for the
// handle, then cut words.
struct CardFit {
  TextCardFitMeasure measure;
  int rank = 0;
  [[nodiscard]] double share() const {
    return measure.wanted > 0 ? measure.reached / measure.wanted : 1;
  }
};

// Words are laid out in the stand-in font until the chosen one is registered, and differently
// once it is: an answer holds only for the fonts that were there when it was measured.
char fontMark(const std::optional<CaptionFontReference>& font) {
  return CaptionFonts::instance().registeredAlias(font) ? '+' : '-';
}

int rankOf(const TextCardFitMeasure& m) {
  if (m.noRoomForWords) return 3;
  if (m.noRoomForHandle) return 2;
  return m.cut ? 1 : 0;
}

std::optional<std::string> handleOf(const TargetPreview& preview, const MediaAttachment& card,
                                    const TextCardStyle& style) {
  if (!textCardShowsHandleOf(card)) return std::nullopt;
  if (style.handle) return style.handle;
  return preview.account.handle.value_or(preview.account.displayName);
}

bool hasPhotoBackground(const MediaAttachment& card) {
  const auto parameters = textCardParametersOf(card);
  return parameters && parameters->contains("background") &&
         !parameters->at("background").is_null();
}

std::optional<CardDrawnWords> drawnWordsOf(const CardDesign& design, const QString& words,
                                           const std::optional<std::string>& handle, bool branded,
                                           bool photo, const std::string& platform,
                                           const TextCardInsets& safe, QSizeF size) {
  CardDesignPainterInput input;
  // Measured as it is drawn: a shown handle gets a block on every design.
  input.design = handle ? designWithHandle(design, handle) : design;
  input.texts[CardBlockRole::postText] = words;
  input.texts[CardBlockRole::handle] = QString::fromStdString(handle.value_or(""));
  if (!branded) input.texts[CardBlockRole::signature] = QString();
  input.safe = CardSafeInsets{static_cast<double>(safe.left), static_cast<double>(safe.top),
                              static_cast<double>(safe.right), static_cast<double>(safe.bottom)};
  input.platform = platform;
  input.coverShown = photo && design.cover.visible;
  return CardDesignPainter(std::move(input)).drawnWords(size);
}

std::optional<TextCardFitMeasure> designedFit(const CardDesign& design, const QString& words,
                                              const std::optional<std::string>& handle,
                                              bool branded, bool photo, const std::string& platform,
                                              const TextCardInsets& safe, QSizeF size) {
  const auto drawn = drawnWordsOf(design, words, handle, branded, photo, platform, safe, size);
  if (!drawn) return std::nullopt;
  const CardDesignEdits edits(design);
  TextCardFitMeasure m;
  const auto block = edits.wordsBlock();
  m.wanted = block ? block->size : 96;
  m.reached = drawn->size;
  m.cut = drawn->clipped;
  m.noRoomForWords = drawn->wordsDropped;
  m.noRoomForHandle = drawn->handleDropped;
  if ((m.cut || m.noRoomForWords) && design.placeWords) {
    const TextCardTextPosition current = edits.wordsPosition();
    for (const TextCardTextPosition position :
         {TextCardTextPosition::top, TextCardTextPosition::center, TextCardTextPosition::bottom}) {
      if (position == current) continue;
      const auto moved = drawnWordsOf(edits.withWordsPosition(position), words, handle, branded,
                                      photo, platform, safe, size);
      if (moved && !moved->clipped && !moved->wordsDropped) {
        m.place = QString::fromUtf8(textCardTextPositionLabel(position).data());
        break;
      }
    }
  }
  return m;
}

TextCardFitMeasure classicFit(const TargetPreview& preview, const MediaAttachment& card,
                              const QString& words, const std::optional<std::string>& handle,
                              const TextCardStyle& style, QSizeF size) {
  // The card's theme, font, alignment, custom font, signature and safe insets, with the style
  // and handle asked about.
  TextCardPainterInput input = textCardPainterInputOf(card, preview.account.platformId, words);
  input.style = style;
  input.byline = handle ? std::optional(QString::fromStdString(*handle)) : std::nullopt;
  const TextCardMeasure described = TextCardPainter(input).describe(size);
  TextCardFitMeasure m;
  m.wanted = style.textSize;
  m.reached = described.fittedFontSize > 0 ? described.fontSize / described.fittedFontSize : 1;
  return m;
}

}  // namespace

std::vector<WordsFitCard> wordsFitCards(const Post& post, const std::vector<TargetPreview>& cards) {
  std::vector<WordsFitCard> out;
  out.reserve(cards.size());
  for (const TargetPreview& preview : cards)
    out.push_back({preview, textCardText(post, preview.target)});
  return out;
}

WordsFitQuestion composerWordsFitQuestion(AppServices& services,
                                          const std::vector<TargetPreview>& cards) {
  const ComposerState& state = services.composer()->notifier()->state();
  const AppSettings& settings =
      services.settingsNotifier() ? services.settingsNotifier()->state() : services.settings();
  WordsFitQuestion q;
  q.style = state.textCardStyle;
  if (const auto json = state.textDesign(settings)) {
    if (auto design = CardDesign::tryParse(*json))
      q.design = designWithHandle(*design, q.style.handle);
  }
  q.cards = wordsFitCards(composerPreviewPost(services), cards);
  return q;
}

std::string wordsFitKey(const WordsFitQuestion& q) {
  std::string key = q.design ? q.design->toJson().dump() : q.style.toJson().dump();
  if (q.design)
    for (const CaptionFontReference& font : q.design->customFonts()) key += fontMark(font);
  for (const WordsFitCard& fitCard : q.cards) {
    const TargetPreview& preview = fitCard.preview;
    const auto card = textCardOfPreview(preview);
    if (!card) continue;
    const PixelSize size = textCardSizeOf(*card, preview.account.platformId);
    key += '\n';
    key += preview.account.id + "|" + preview.account.handle.value_or("") + "|" +
           (card->renderParameters ? card->renderParameters->dump() : std::string("null")) + "|" +
           std::to_string(size.width) + "x" + std::to_string(size.height) + "|" + fitCard.words;
    if (const auto parameters = textCardParametersOf(*card)) {
      if (const auto font = parameters->find("customFont"); font != parameters->end())
        key += fontMark(CaptionFontReference::tryParse(*font));
    }
  }
  return key;
}

std::optional<TextCardFitMeasure> measureWordsFit(const WordsFitQuestion& q) {
  std::optional<CardFit> worst;
  for (const WordsFitCard& fitCard : q.cards) {
    const TargetPreview& preview = fitCard.preview;
    const auto card = textCardOfPreview(preview);
    if (!card || fitCard.words.empty()) continue;
    const QString words = QString::fromStdString(fitCard.words);
    const std::string& platform = preview.account.platformId;
    const PixelSize pixels = textCardSizeOf(*card, platform);
    const QSizeF size(static_cast<double>(pixels.width), static_cast<double>(pixels.height));
    const TextCardInsets safe =
        textCardSafeOf(*card) ? textCardSafeArea(platform, pixels) : TextCardInsets{};
    const std::optional<std::string> handle = handleOf(preview, *card, q.style);
    std::optional<TextCardFitMeasure> measure;
    if (q.design) {
      measure = designedFit(*q.design, words, handle, textCardBrandedOf(*card),
                            hasPhotoBackground(*card), platform, safe, size);
    } else {
      measure = classicFit(preview, *card, words, handle, q.style, size);
    }
    if (!measure) continue;
    measure->network = QString::fromStdString(preview.descriptor.displayName);
    CardFit fit{*measure, rankOf(*measure)};
    // The first card keeps its place on a full tie.
    if (!worst || fit.rank > worst->rank ||
        (fit.rank == worst->rank && fit.share() < worst->share())) {
      worst = std::move(fit);
    }
  }
  if (!worst) return std::nullopt;
  return worst->measure;
}

std::optional<TextCardFitMeasure> WordsFitCache::answer(const std::string& key,
                                                        const Measure& measure) {
  if (const auto found = index_.find(key); found != index_.end()) {
    entries_.splice(entries_.end(), entries_, found->second);
    return found->second->second;
  }
  keep(key, measure());
  return entries_.back().second;
}

void WordsFitCache::keep(const std::string& key, std::optional<TextCardFitMeasure> measure) {
  if (const auto found = index_.find(key); found != index_.end()) {
    found->second->second = std::move(measure);
    entries_.splice(entries_.end(), entries_, found->second);
    return;
  }
  entries_.emplace_back(key, std::move(measure));
  index_[key] = std::prev(entries_.end());
  while (entries_.size() > capacity_) {
    index_.erase(entries_.front().first);
    entries_.pop_front();
  }
}

WordsFitCache& sharedWordsFitCache() {
  static WordsFitCache cache;
  return cache;
}

namespace {

// A thread that lays text out keeps font engines of its own until it ends; an idle thread kept
// until the application ends would free them after the window system has gone. The threads of
// this pool therefore end as soon as they have no measure to run.
QThreadPool& wordsFitPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(2);
    made->setExpiryTimeout(0);
    return made;
  }();
  return *pool;
}

}  // namespace

void finishWordsFitMeasures() {
  QThreadPool& pool = wordsFitPool();
  // An answer is delivered on this thread: the events keep turning meanwhile.
  while (!pool.waitForDone(10)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void WordsFitAsker::ask(WordsFitQuestion question, Answer answer) {
  std::string key = wordsFitKey(question);
  WordsFitCache& cache = sharedWordsFitCache();
  if (cache.holds(key)) {
    wanted_.clear();
    next_.reset();
    answer(cache.answer(key, [] { return std::optional<TextCardFitMeasure>(); }));
    return;
  }
  wanted_ = key;
  Asked asked{std::move(key), std::move(question), std::move(answer)};
  if (measuring_) {
    next_ = std::move(asked);
    return;
  }
  start(std::move(asked));
}

void WordsFitAsker::forget() {
  wanted_.clear();
  next_.reset();
}

void WordsFitAsker::start(Asked asked) {
  measuring_ = true;
  QFuture<std::optional<TextCardFitMeasure>> measured = QtConcurrent::run(
      &wordsFitPool(),
      [question = std::move(asked.question)] { return measureWordsFit(question); });
  // The watcher is this asker's: when the asker goes, the answer is never delivered.
  whenFinished(std::move(measured), this,
               [this, key = std::move(asked.key), answer = std::move(asked.answer)](
                   const QFuture<std::optional<TextCardFitMeasure>>& done) {
                 measuring_ = false;
                 std::optional<TextCardFitMeasure> fit;
                 try {
                   fit = done.result();
                   sharedWordsFitCache().keep(key, fit);
                 } catch (const std::exception& error) {
                   // Cards that cannot be laid out warn of nothing; the same question asked
                   // again is measured again.
                   appLogger("cards").debug(std::string("Could not measure the card words: ") +
                                            error.what());
                 }
                 std::optional<Asked> queued = std::exchange(next_, std::nullopt);
                 if (key == wanted_) {
                   wanted_.clear();
                   answer(fit);
                 }
                 // Asked while this one was measured, and not yet superseded by the answer's own
                 // question.
                 if (queued && !measuring_ && queued->key == wanted_)
                   ask(std::move(queued->question), std::move(queued->answer));
               });
}

}  // namespace tolvara
