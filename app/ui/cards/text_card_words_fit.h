// How the post's words fit on its text cards: each card laid out at its size, the card whose
// words fare worst answering for the list. Laying out every card costs too much for the window's
// thread, so the measure runs on a worker and the answer comes back to the window's thread;
// answers are remembered for the process, so previews that ask again while the user types
// elsewhere lay nothing out. Everything but `measureWordsFit` is for the window's thread.
#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/card_design.h"
#include "media/text_card_style.h"
#include "model/post.h"
#include "publish/target_preview.h"
#include "ui/cards/text_card_style_editor.h"

namespace tolvara {

class AppServices;

// One network's card to measure: its preview and the words set on it. A copy of the preview, so
// a measure on a worker owns all it reads.
struct WordsFitCard {
  TargetPreview preview;
  std::string words;
};

// What the cards' words are measured with.
struct WordsFitQuestion {
  std::vector<WordsFitCard> cards;
  TextCardStyle style;
  std::optional<CardDesign> design;
};

// The cards of the previews with the words of `post` for each.
[[nodiscard]] std::vector<WordsFitCard> wordsFitCards(const Post& post,
                                                      const std::vector<TargetPreview>& cards);

// Everything the answer depends on, as one text.
[[nodiscard]] std::string wordsFitKey(const WordsFitQuestion& question);

// The question about these previews for the composer's post, text style and design.
[[nodiscard]] WordsFitQuestion composerWordsFitQuestion(AppServices& services,
                                                        const std::vector<TargetPreview>& cards);

// Lays every card out; none when no card has words to measure. Safe on any thread.
[[nodiscard]] std::optional<TextCardFitMeasure> measureWordsFit(const WordsFitQuestion& question);

// The last answers, newest last; a hit makes an answer the newest, and the oldest goes when a
// new one would make more than `capacity`.
class WordsFitCache {
 public:
  using Measure = std::function<std::optional<TextCardFitMeasure>()>;
  explicit WordsFitCache(std::size_t capacity = 16) : capacity_(capacity) {}

  [[nodiscard]] std::optional<TextCardFitMeasure> answer(const std::string& key,
                                                         const Measure& measure);
  void keep(const std::string& key, std::optional<TextCardFitMeasure> measure);
  [[nodiscard]] bool holds(const std::string& key) const { return index_.contains(key); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  using Entry = std::pair<std::string, std::optional<TextCardFitMeasure>>;
  std::size_t capacity_;
  std::list<Entry> entries_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// The cache every preview shares.
[[nodiscard]] WordsFitCache& sharedWordsFitCache();

// On the UI thread, before the application object goes: lets every measure still running finish
// and its thread end, so none lays text out, or is still ending, while the application closes.
void finishWordsFitMeasures();

// Asks for one widget: answers from the shared cache at once, else measures on a worker and
// answers on the window's thread. Only the newest question is answered: one asked meanwhile,
// or `forget`, drops the answer of an older one, and the asker's end drops any answer to come
// (the worker reads only its own copy of the question). One measure runs at a time; of the
// questions asked while it runs, only the newest is measured next.
class WordsFitAsker : public QObject {
  Q_OBJECT
 public:
  using Answer = std::function<void(const std::optional<TextCardFitMeasure>&)>;
  explicit WordsFitAsker(QObject* parent = nullptr) : QObject(parent) {}

  void ask(WordsFitQuestion question, Answer answer);
  void forget();
  [[nodiscard]] bool measuring() const { return measuring_; }

 private:
  struct Asked {
    std::string key;
    WordsFitQuestion question;
    Answer answer;
  };
  void start(Asked asked);

  bool measuring_ = false;
  std::string wanted_;  // the key of the question to answer; empty: none
  std::optional<Asked> next_;
};

}  // namespace tolvara
