// The pure rules of the hand-off sheet: its steps, its paste items, the names of the files and
// the folder its media are saved under, and the sentences that tell what the extension did.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "handoff/handoff_plan.h"
#include "model/media_attachment.h"

namespace tolvara {

// The plan's steps one per line, trimmed, empty lines dropped and a leading list marker ("2)",
// "3.", "-", "*", "•") removed.
QStringList handoffSteps(const QString& steps);

// One part of a file or folder name made from text we do not control (a post's words, an
// attachment's name, a network's name): path separators, characters file systems refuse and
// control characters become blanks, runs of blanks one, leading dots and blanks go, and the
// result is at most `maxCharacters` characters (whole code points). May answer "".
QString handoffNamePart(const QString& text, int maxCharacters = 60);

// The extension of a media item's file name, else of its path, with its dot, lower case and at
// most five letters or digits; ".jpg" when there is none.
QString handoffMediaExtension(const MediaAttachment& item);

// The name the k-th (from 1) media item is saved under.
QString handoffMediaFileName(int k, const MediaAttachment& item, const QString& network);

// "yyyy-MM-dd HHmm", the network and, after " - ", the first five words of the text that are
// not links.
QString handoffFolderName(const QDateTime& now, const QString& network, const QString& text);

// What the extension put into the page, for "Filled in on …: text and 2 photos": "text" when the
// text went in, then the files it attached, counted as photos or videos when the job's media are
// all of that kind and as files when they are mixed, joined by " and ". "" when nothing went in.
QString handoffFilledWhat(bool text, int media, const std::vector<MediaAttachment>& jobMedia);

// The extension's own words about a fill as one more sentence (a blank first, a full stop added
// when it has no ending of its own), or "" when it said nothing.
QString handoffReportSentence(const std::optional<std::string>& message);

enum class HandoffPasteKind { text, snippet, photo };

struct HandoffPasteItem {
  HandoffPasteKind kind = HandoffPasteKind::text;
  int index = 0;  // the snippet's or photo's position
  QString label;
};

// "Text" when there is text, then each snippet, then each photo.
std::vector<HandoffPasteItem> handoffPasteItems(const QString& text,
                                                const std::vector<HandoffSnippet>& snippets,
                                                int photoCount);

}  // namespace tolvara
