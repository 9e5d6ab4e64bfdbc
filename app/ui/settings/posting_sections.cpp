// The sections about sending: adapting the text per network, timing, artwork, and keeping
// published posts.
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <map>

#include "adapters/adapter_registry.h"
#include "state/app_services.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/publishing_order.h"
#include "state/composer/video_device_facts.h"
#include "state/providers.h"
#include "state/scheduler.h"
#include "theme/theme.h"
#include "ui/compose/publishing_order_editor.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "util/enum_names.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"

namespace tolvara {

namespace {

// Networks these rows name before this copy can post to them; a registered network's own
// descriptor names it.
const std::map<std::string, QString>& namesOfUnregisteredNetworks() {
  static const std::map<std::string, QString> names{{"instagram", QStringLiteral("Instagram")},
                                                    {"tiktok", QStringLiteral("TikTok")},
                                                    {"pinterest", QStringLiteral("Pinterest")},
                                                    {"snapchat", QStringLiteral("Snapchat")}};
  return names;
}

QString networkName(const AppServices& services, const std::string& id) {
  if (const auto registry = services.registry())
    if (const auto d = registry->descriptor(id)) return QString::fromStdString(d->displayName);
  const auto& names = namesOfUnregisteredNetworks();
  if (const auto it = names.find(id); it != names.end()) return it->second;
  return QString::fromStdString(id);
}

}  // namespace

QWidget* networkChips(SettingsContext& ctx, QWidget* parent, const QString& keyPrefix,
                      const std::vector<std::string>& ids,
                      const std::function<bool(const std::string&)>& selected,
                      const std::function<AppSettings(const AppSettings&, const std::string& id,
                                                      bool select)>& toggle,
                      bool enabled) {
  auto* box = new QWidget(parent);
  auto* flow = new FlowLayout(box, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const auto& id : ids) {
    const bool on = selected(id);
    auto* chip = makeChip(networkName(ctx.services, id), on, QString::fromStdString(id), box);
    chip->setObjectName(keyPrefix + QString::fromStdString(id));
    chip->setEnabled(enabled);
    QObject::connect(chip, &QPushButton::clicked, box, [&ctx, box, id, on, toggle] {
      ctx.update(box, [id, on, toggle](const AppSettings& s) { return toggle(s, id, !on); });
    });
    flow->addWidget(chip);
  }
  return box;
}

namespace {

class PostingSection : public SettingsPageSection {
 public:
  explicit PostingSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Posting"), TlIcon::send,
                            QStringLiteral("How TOLVARA adapts one post for many networks.")) {}

 protected:
  void build() override {
    const AppSettings& s = ctx_.settings();
    addPublishingOrder();
    addRow(new SettingChoice(
        QStringLiteral("overflow"), QStringLiteral("When a post is too long for a network"), {},
        enumNameString(s.overflow),
        {{"threadOrError", QStringLiteral("Split into a thread, or ask me to shorten it"),
          QStringLiteral("Recommended. Networks without threads ask you to customize the text.")},
         {"threadOrTruncate", QStringLiteral("Split into a thread, or shorten it with \u2026"),
          QStringLiteral("Never blocks posting.")},
         {"truncate", QStringLiteral("Always shorten it with \u2026"),
          QStringLiteral("Never makes threads.")},
         {"error", QStringLiteral("Never change my text"),
          QStringLiteral("You customize the text for networks where it does not fit.")}},
        [this](const std::string& v) {
          AppSettings::Changes c;
          c.overflow = enumFromNameOr(v, OverflowStrategy::threadOrError);
          ctx_.changes(this, c);
        }));
    addRow(new SettingChoice(
        QStringLiteral("photoFit"), QStringLiteral("When a photo does not fit a network"),
        QStringLiteral("Instagram takes photos from 4:5 (portrait) to 1.91:1 (wide), some "
                       "networks only JPEG or files up to a size. That network gets an adjusted "
                       "copy; your photo stays as it is everywhere else."),
        enumNameString(s.photoFit),
        {{"pad", QStringLiteral("Add borders"),
          QStringLiteral("Recommended. The whole photo stays, on a soft blur of its own colours.")},
         {"color", QStringLiteral("Fill with its colours"),
          QStringLiteral("The whole photo stays; the space around it is filled with its dominant "
                         "colours, flowing from its edges like Instagram stories. No black bars.")},
         {"crop", QStringLiteral("Crop it to fit"),
          QStringLiteral("Cuts the edges, keeping the middle.")},
         {"off", QStringLiteral("Never change my photos"),
          QStringLiteral("The network shows an error and you replace the photo yourself.")}},
        [this](const std::string& v) {
          AppSettings::Changes c;
          c.photoFit = enumFromNameOr(v, PhotoFitMode::pad);
          ctx_.changes(this, c);
        }));

    auto* fill = new SettingRow(
        QStringLiteral("Fill the whole frame"),
        QStringLiteral("Fit every photo to the frame these networks show it in, the way chosen "
                       "above, so nothing is cut off and there are no black bars: TikTok 9:16, "
                       "Instagram 4:5 (stories 9:16). You can also switch it under the preview."));
    fill->setObjectName(QStringLiteral("fillFramePlatforms"));
    fill->setUnder(networkChips(
        ctx_, fill, QStringLiteral("fill-frame-"), {"tiktok", "instagram"},
        [&s](const std::string& id) { return s.fillsFrame(id); },
        [](const AppSettings& a, const std::string& id, bool on) {
          AppSettings::Changes c;
          c.fillFramePlatforms = toggledIn(a.fillFramePlatforms, id, on);
          return a.copyWith(c);
        },
        s.photoFit != PhotoFitMode::off));
    addRow(fill);

    auto* caption = new SettingRow(
        QStringLiteral("Write the caption on the first photo or video"),
        QStringLiteral(
            "Your caption, set on the photo in the network's own font (TikTok Sans on TikTok, "
            "Instagram Sans on Instagram), on a label clear of the network's buttons or in a "
            "block above the photo. A video gets the block above it: TOLVARA makes a copy in the "
            "network's 9:16 frame on this device. The caption is still posted as text too. You "
            "can also switch it per post under the preview."));
    caption->setObjectName(QStringLiteral("captionPhotoPlatforms"));
    caption->setUnder(networkChips(
        ctx_, caption, QStringLiteral("caption-photo-"), {"tiktok", "instagram"},
        [&s](const std::string& id) { return s.captionOnPhoto(id); },
        [](const AppSettings& a, const std::string& id, bool on) {
          AppSettings::Changes c;
          c.captionPhotoPlatforms = toggledIn(a.captionPhotoPlatforms, id, on);
          return a.copyWith(c);
        }));
    addRow(caption);

    addSwitch(QStringLiteral("captionOnStory"),
              QStringLiteral("Write the caption on the Instagram story too"),
              QStringLiteral("For Post + Story on Instagram: a story has no caption field, so its "
                             "photo gets your caption written on it as well, in the story's 9:16 "
                             "frame and the same style. Only when the caption goes on Instagram's "
                             "photo."),
              s.captionOnStory, [](AppSettings::Changes& c, bool v) { c.captionOnStory = v; });
    addShrinkSwitch(s.shrinkOversizedVideos);
    addSwitch(QStringLiteral("threadNumbering"), QStringLiteral("Number thread parts"),
              QStringLiteral("Adds (1/3), (2/3)\u2026 to each part."), s.threadNumbering,
              [](AppSettings::Changes& c, bool v) { c.threadNumbering = v; });
    addRow(new SettingChoice(
        QStringLiteral("thread-media-layout"), QStringLiteral("Media in a thread"),
        QStringLiteral("X, Bluesky, Mastodon and Misskey post each part with its own media. "
                       "Other networks get all of it on the first post. Switching keeps every "
                       "photo and video in the part it is in."),
        enumNameString(s.threadMediaLayout),
        {{"perPart", QStringLiteral("Media for each part"),
          QStringLiteral("Every part of a thread has its own Add media, and you swipe through "
                         "each part's media under it.")},
         {"singleTray", QStringLiteral("One media tray for the post"),
          QStringLiteral("Everything is added under the first part. The Part chip on each item "
                         "moves it to another part.")}},
        [this](const std::string& v) {
          AppSettings::Changes c;
          c.threadMediaLayout = enumFromNameOr(v, ThreadMediaLayout::perPart);
          ctx_.changes(this, c);
        }));
    addSwitch(QStringLiteral("appendHashtags"), QStringLiteral("Add my hashtags to the text"),
              QStringLiteral("Where the network has no separate tags field."), s.appendHashtags,
              [](AppSettings::Changes& c, bool v) { c.appendHashtags = v; });
    addSwitch(QStringLiteral("appendLink"), QStringLiteral("Add my link to the text"),
              QStringLiteral("Where the network has no link field and the link is not in the "
                             "text yet."),
              s.appendLink, [](AppSettings::Changes& c, bool v) { c.appendLink = v; });
    addSwitch(QStringLiteral("discordMentionEveryone"),
              QStringLiteral("Mention @everyone on Discord"),
              QStringLiteral("Discord posts start with @everyone, which notifies everyone in the "
                             "channel. You can switch it for one post in Customize."),
              s.discordMentionEveryone,
              [](AppSettings::Changes& c, bool v) { c.discordMentionEveryone = v; });
    addSwitch(QStringLiteral("fallbackToHandoff"),
              QStringLiteral("Hand off when an API limit is reached"),
              QStringLiteral("If an account runs out of quota, TOLVARA opens the app for you "
                             "instead of failing."),
              s.fallbackToHandoff,
              [](AppSettings::Changes& c, bool v) { c.fallbackToHandoff = v; });
    addSwitch(QStringLiteral("confirmBeforePosting"), QStringLiteral("Ask before posting"), {},
              s.confirmBeforePosting,
              [](AppSettings::Changes& c, bool v) { c.confirmBeforePosting = v; });

    auto* visibility = new QComboBox;
    visibility->setObjectName(QStringLiteral("defaultVisibility"));
    const std::vector<std::pair<Visibility, QString>> options{
        {Visibility::public_, QStringLiteral("Public")},
        {Visibility::unlisted, QStringLiteral("Unlisted")},
        {Visibility::followers, QStringLiteral("Followers only")},
        {Visibility::private_, QStringLiteral("Private")}};
    for (const auto& [value, label] : options) {
      visibility->addItem(label, static_cast<int>(value));
      if (value == s.defaultVisibility) visibility->setCurrentIndex(visibility->count() - 1);
    }
    connect(visibility, &QComboBox::activated, this, [this, visibility](int index) {
      AppSettings::Changes c;
      c.defaultVisibility = static_cast<Visibility>(visibility->itemData(index).toInt());
      if (*c.defaultVisibility != ctx_.settings().defaultVisibility) ctx_.changes(this, c);
    });
    addRow(new SettingRow(QStringLiteral("Default visibility"),
                          QStringLiteral("For networks that support it."), visibility));
  }

  void addSwitch(const QString& key, const QString& title, const QString& help, bool value,
                 void (*set)(AppSettings::Changes&, bool)) {
    auto* row = new SettingSwitch(title, help, value, [this, set](bool v) {
      AppSettings::Changes c;
      set(c, v);
      ctx_.changes(this, c);
    });
    row->setObjectName(key);
    addRow(row);
  }

  // The order runs follow, summed up; the row follows the account list as it changes.
  void addPublishingOrder() {
    auto* change = makeOutlinedButton(QStringLiteral("Change order"));
    change->setObjectName(QStringLiteral("settings-publishing-order-change"));
    auto* row = new SettingRow(QStringLiteral("Publishing order"), {}, change);
    row->setObjectName(QStringLiteral("settings-publishing-order"));
    AppServices* services = &ctx_.services;
    connect(change, &QPushButton::clicked, row,
            [row, services] { showPublishingOrder(row, *services); });
    const auto show = [row, change, services] {
      const auto accounts =
          PublishingSequence(services->accounts()->items(), services->settings().publishingOrder)
              .accounts();
      row->setHelp(publishingOrderHelp(*services, accounts));
      row->setAccessibleDescription(row->helpLabel()->text());
      change->setEnabled(!accounts.empty());
    };
    show();
    connect(services->accounts(), &AccountsNotifier::changed, row, show);
    addRow(row);
  }

  static QString publishingOrderHelp(const AppServices& services,
                                     const std::vector<ConnectedAccount>& accounts) {
    QString help = QStringLiteral(
        "TOLVARA posts to your accounts one after another, in this order. Accounts that post "
        "automatically go first, then hand-offs, which wait for you. New accounts go to the end.");
    if (accounts.empty()) return help;
    QStringList first;
    for (size_t i = 0; i < accounts.size() && i < 4; ++i)
      first << QString::number(i + 1) + QStringLiteral(". ") +
                   networkName(services, accounts[i].platformId);
    help += QStringLiteral(" Now: ") + first.join(QStringLiteral(", "));
    if (accounts.size() > 4)
      help +=
          QStringLiteral(", and ") + QString::number(accounts.size() - 4) + QStringLiteral(" more");
    return help + QStringLiteral(".");
  }

  // Whether this device makes video copies is the video engine's answer, which can come after
  // the page is built: the switch works once the engine said yes and shows the stored value
  // until then.
  void addShrinkSwitch(bool value) {
    auto* shrink = new SettingSwitch(QStringLiteral("Shrink videos that are too big for a network"),
                                     {}, value, [this](bool v) {
                                       AppSettings::Changes c;
                                       c.shrinkOversizedVideos = v;
                                       ctx_.changes(this, c);
                                     });
    shrink->setObjectName(QStringLiteral("shrinkOversizedVideos"));
    VideoDeviceFacts* facts =
        ctx_.services.composer() ? ctx_.services.composer()->videoFacts() : nullptr;
    const auto show = [shrink, facts] {
      const bool can = facts && facts->videosSupported();
      shrink->setEnabled(can);
      const QString help =
          can ? QStringLiteral(
                    "When a video is over a network's size limit, TOLVARA makes a "
                    "smaller copy for that network as it posts, just under that "
                    "network's own limit, on this device. Networks where the video "
                    "fits get it as it is. A long video takes a while to shrink.")
              : QStringLiteral(
                    "This device cannot make video copies, so a video over a "
                    "network's size limit has to be made smaller before you attach "
                    "it.");
      shrink->setHelp(help);
      shrink->setAccessibleDescription(help);
    };
    show();
    if (facts) connect(facts, &VideoDeviceFacts::changed, shrink, show);
    addRow(shrink);
  }
};

class SchedulingSection : public SettingsPageSection {
 public:
  explicit SchedulingSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Scheduling"), TlIcon::schedule,
                            QStringLiteral("No TOLVARA server: platforms or this device publish "
                                           "on time.")) {}

 protected:
  void build() override {
    auto* delegate = new SettingSwitch(
        QStringLiteral("Let platforms hold scheduled posts"),
        QStringLiteral("Mastodon, Facebook Pages, YouTube, Tumblr, WordPress and Ghost can "
                       "publish a scheduled post themselves, even when this device is off. "
                       "Editing, rescheduling or deleting the post in TOLVARA takes their copy "
                       "back first."),
        ctx_.settings().delegateSchedules, [this](bool v) {
          AppSettings::Changes c;
          c.delegateSchedules = v;
          ctx_.changes(this, c);
        });
    delegate->setObjectName(QStringLiteral("delegateSchedules"));
    addRow(delegate);
    auto* others = new SettingRow(
        QStringLiteral("Every other network"),
        QStringLiteral("TOLVARA posts them on time while it runs. Closing the window keeps it in "
                       "the tray; it can also start when you sign in."));
    others->setStacks(false);
    addRow(others);
  }
};

class ArtworkSection : public SettingsPageSection {
 public:
  explicit ArtworkSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Artwork"), TlIcon::palette,
                            QStringLiteral("Defaults for posts to art sites. Turn on Artwork "
                                           "under Post to when you write one.")) {}

 protected:
  void build() override {
    const AppSettings& s = ctx_.settings();
    addRow(new SettingChoice(
        QStringLiteral("artworkMaturity"), QStringLiteral("Rating of new artwork"), {},
        enumNameString(s.artworkMaturity),
        {{"general", QStringLiteral("General"), QStringLiteral("Suitable for everyone.")},
         {"mature", QStringLiteral("Mature"),
          QStringLiteral("Suggestive themes, mild nudity or violence.")},
         {"adult", QStringLiteral("Adult"),
          QStringLiteral("Explicit. Sites that do not allow it, such as Cara and Dribbble, stop "
                         "the post until you deselect them.")}},
        [this](const std::string& v) {
          AppSettings::Changes c;
          c.artworkMaturity = enumFromNameOr(v, ArtworkMaturity::general);
          ctx_.changes(this, c);
        }));
    auto* ai = new SettingSwitch(
        QStringLiteral("Ask sites not to use my work for AI training"),
        QStringLiteral("Sets the NoAI option where a site has one (DeviantArt, ArtStation)."),
        s.artworkDisallowAiTraining, [this](bool v) {
          AppSettings::Changes c;
          c.artworkDisallowAiTraining = v;
          ctx_.changes(this, c);
        });
    ai->setObjectName(QStringLiteral("artworkDisallowAiTraining"));
    addRow(ai);
  }
};

class ActivitySection : public SettingsPageSection {
 public:
  explicit ActivitySection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Activity and history"), TlIcon::activity) {}

 protected:
  void build() override {
    const AppSettings& s = ctx_.settings();
    addRow(new SettingChoice(
        QStringLiteral("publishedPostRetention"),
        QStringLiteral("After a post is published everywhere"), {},
        enumNameString(s.publishedPostRetention),
        {{"discardOnCompletion", QStringLiteral("Delete it right away"),
          QStringLiteral("Recommended. TOLVARA keeps no copy of the post, its text or its photos "
                         "once every network has it.")},
         {"retainSevenDays", QStringLiteral("Keep it for 7 days"),
          QStringLiteral("Then it is deleted with its photos.")},
         {"retainThirtyDays", QStringLiteral("Keep it for 30 days"),
          QStringLiteral("Then it is deleted with its photos.")},
         {"retainIndefinitely", QStringLiteral("Keep it"),
          QStringLiteral("Published posts stay in Activity until you delete them.")}},
        [this](const std::string& v) {
          AppSettings::Changes c;
          c.publishedPostRetention = enumFromNameOr(v, PublishedPostRetention::discardOnCompletion);
          // The new choice applies to the posts kept so far once it is stored.
          AppServices* services = &ctx_.services;
          ctx_.changes(this, c, [services] {
            if (services->scheduler()) services->scheduler()->applyRetention();
          });
        }));
    addRow(new SettingRow(
        QStringLiteral("Times"),
        QStringLiteral("In Activity, the Queue and post details. Exact shows the weekday, date "
                       "and time, for example \"Saturday, 24 October 2026, 14:05\"."),
        makeSegments(QStringLiteral("timestampDisplay"),
                     {{"relative", QStringLiteral("Relative")}, {"exact", QStringLiteral("Exact")}},
                     enumNameString(s.timestampDisplay), [this](const std::string& v) {
                       AppSettings::Changes c;
                       c.timestampDisplay = enumFromNameOr(v, TimestampDisplay::relative);
                       ctx_.changes(this, c);
                     })));
    addRow(new SettingRow(QStringLiteral("Clock"),
                          QStringLiteral("System follows the setting of this device."),
                          makeSegments(QStringLiteral("clockFormat"),
                                       {{"system", QStringLiteral("System")},
                                        {"twelveHour", QStringLiteral("12-hour")},
                                        {"twentyFourHour", QStringLiteral("24-hour")}},
                                       enumNameString(s.clockFormat), [this](const std::string& v) {
                                         AppSettings::Changes c;
                                         c.clockFormat = enumFromNameOr(v, ClockFormat::system);
                                         ctx_.changes(this, c);
                                       })));
  }
};

}  // namespace

SettingsPageSection* makePostingSection(SettingsContext& c) {
  return new PostingSection(c);
}
SettingsPageSection* makeSchedulingSection(SettingsContext& c) {
  return new SchedulingSection(c);
}
SettingsPageSection* makeArtworkSection(SettingsContext& c) {
  return new ArtworkSection(c);
}
SettingsPageSection* makeActivitySection(SettingsContext& c) {
  return new ActivitySection(c);
}

}  // namespace tolvara
