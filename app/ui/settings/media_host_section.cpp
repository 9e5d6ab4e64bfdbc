// The form for the media host (and its fall-back) that networks reading media from a link need.
// It holds no secret itself: saving hands them to the media-host configuration's keychain.
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <map>
#include <set>

#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/media_host_registry.h"
#include "media_hosts/media_host_support.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/media_host_config.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "util/byte_size_text.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_chain.h"
#include "widgets/layout_clearing.h"
#include "widgets/page_layout.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

// A field's hint as Markdown that shows whole: an address pattern such as
// "https://s3.<region>.amazonaws.com" keeps its "<region>" (Markdown would take it for a tag and
// drop it), and a long address may break after its dots and slashes so the hint wraps inside the
// section instead of running past its edge.
QString fieldHintMarkdown(const std::string& help) {
  QString text = QString::fromStdString(help);
  text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  static const QRegularExpression address(QStringLiteral("\\S{24,}"));
  QString out;
  qsizetype at = 0;
  for (auto it = address.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    out += text.mid(at, match.capturedStart() - at);
    QString word = match.captured();
    static const QRegularExpression breakAfter(QStringLiteral("([./;])(?=[^\\s])"));
    word.replace(breakAfter, QStringLiteral("\\1\u200B"));
    out += word;
    at = match.capturedEnd();
  }
  return out + text.mid(at);
}

// "A", "A and B", "A, B and C".
QString namesInWords(const QStringList& names) {
  if (names.size() <= 1) return names.join(QString());
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
         names.back();
}

// Which networks use the media host, as their adapters say: those that fetch photos and videos
// from a link (for some, such as Nostr without a media server of its own, only for the accounts
// set up so), and those that take sound files only as a link.
struct MediaHostUsers {
  QStringList byLink;
  QStringList soundLinks;
};

MediaHostUsers mediaHostUsers(const AdapterRegistry& registry,
                              const std::vector<ConnectedAccount>& accounts) {
  std::set<QString> byLink;
  std::set<QString> sound;
  for (const auto& d : registry.descriptors()) {
    if (d.media.needsPublicUrl) byLink.insert(QString::fromStdString(d.displayName));
    if (d.media.audioAsLink) sound.insert(QString::fromStdString(d.displayName));
  }
  for (const auto& account : accounts) {
    if (account.tier == PlatformTier::handoff) continue;
    const auto adapter = registry.lookup(account.platformId);
    if (!adapter) continue;
    const auto own = adapter->descriptorForAccount(account);
    if (own.media.needsPublicUrl) byLink.insert(QString::fromStdString(own.displayName));
  }
  MediaHostUsers users;
  users.byLink = QStringList(byLink.begin(), byLink.end());
  for (const auto& name : sound)
    if (!byLink.count(name)) users.soundLinks.push_back(name);
  return users;
}

MediaHostUsers mediaHostUsersOf(AppServices& services) {
  const auto registry = services.registry();
  if (!registry) return {};
  return mediaHostUsers(*registry, services.accounts()->state().items);
}

QString mediaHostHelp(AppServices& services) {
  const MediaHostUsers users = mediaHostUsersOf(services);
  if (users.byLink.isEmpty()) return {};
  return QStringLiteral("Needed for photos and videos on ") + namesInWords(users.byLink) +
         (users.soundLinks.isEmpty()
              ? QStringLiteral(".")
              : QStringLiteral(", and for sound files on the networks that take them as a link."));
}

QString shortName(const std::string& name) {
  const auto cut = name.find(" (");
  return QString::fromStdString(cut == std::string::npos ? name : name.substr(0, cut));
}

QString hostShortName(const std::string& id) {
  if (const auto* d = mediaHostRegistry().descriptor(id)) return shortName(d->name);
  return QString::fromStdString(id);
}

// Copies the media-host part of `answered` over `current`, so a change made meanwhile elsewhere
// on the page is kept.
AppSettings withHostsOf(const AppSettings& current, const AppSettings& answered) {
  AppSettings out = current;
  out.mediaHostId = answered.mediaHostId;
  out.mediaHostConfig = answered.mediaHostConfig;
  out.fallbackMediaHostId = answered.fallbackMediaHostId;
  out.fallbackMediaHostConfig = answered.fallbackMediaHostConfig;
  return out;
}

struct EditorMessage {
  QString text;
  bool success = false;
};

// The form of one slot: the host cards, the fields of the chosen host and its actions.
class HostEditor : public QWidget {
 public:
  HostEditor(SettingsContext& ctx, MediaHostSlot slot, std::optional<EditorMessage>& message,
             SettingsPageSection* section)
      : QWidget(section), ctx_(ctx), slot_(slot), carried_(message), section_(section) {
    const QString prefix = slot == MediaHostSlot::main ? QString() : QStringLiteral("fallback-");
    prefix_ = prefix;
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 8, 20, 16);
    column_->setSpacing(12);
    load();
  }

 private:
  const std::optional<std::string>& storedId() const {
    const AppSettings& s = ctx_.settings();
    return slot_ == MediaHostSlot::main ? s.mediaHostId : s.fallbackMediaHostId;
  }

  std::vector<MediaHostDescriptor> offered() const {
    return slot_ == MediaHostSlot::main ? mediaHostOptions()
                                        : fallbackOptions(ctx_.settings().mediaHostId);
  }

  void load() {
    const auto stored = storedId();
    if (!stored) {
      rebuild();
      return;
    }
    auto* spinner = new BusySpinner(24, this);
    column_->addWidget(spinner, 0, Qt::AlignHCenter);
    const AppSettings settings = ctx_.settings();
    auto secrets = ctx_.services.secrets();
    const MediaHostSlot slot = slot_;
    QPointer<HostEditor> self(this);
    runInBackground(
        this, [settings, secrets, slot] { return mediaHostValues(settings, *secrets, slot); },
        [self, stored, spinner](MediaHostValues values) {
          if (!self) return;
          delete spinner;
          self->selected_ = *stored;
          self->storedValues_ = values;
          self->typed_ = values;
          self->rebuild();
        },
        [self, stored, spinner](std::exception_ptr error) {
          if (!self) return;
          delete spinner;
          self->selected_ = *stored;
          self->message_ = EditorMessage{
              QStringLiteral("Could not read the saved host: ") + failureReason(error), false};
          self->rebuild();
        });
  }

  void rebuild() {
    clearLayout(column_);
    if (carried_) {
      message_ = carried_;
      carried_.reset();
    }
    const TlColors& tl = currentTheme().tl;
    auto* cards = new QWidget(this);
    auto* grid = new ResponsiveGrid(cards, 230, 8, 3);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const auto& d : offered()) {
      auto* card = new TlCard(cards);
      card->setObjectName(prefix_ + QStringLiteral("media-host-") + QString::fromStdString(d.id));
      card->setTappable(true);
      card->setSelected(selected_ == d.id);
      card->setInnerSpacing(12);
      auto* inner = new QVBoxLayout(card);
      auto* name = new QLabel(QString::fromStdString(d.name), card);
      QFont bold = currentTheme().text.titleSmall.font();
      name->setFont(bold);
      name->setWordWrap(true);
      setTextColour(name, tl.text);
      auto* description = new QLabel(QString::fromStdString(d.description), card);
      description->setWordWrap(true);
      description->setFont(currentTheme().text.bodySmall.font());
      setTextColour(description, tl.textMuted);
      inner->addWidget(name);
      inner->addWidget(description);
      auto* pills = new QWidget(card);
      auto* flow = new FlowLayout(pills, 6, 6);
      flow->setContentsMargins(0, 0, 0, 0);
      if (d.temporary)
        flow->addWidget(new StatusPill(QStringLiteral("Temporary links"), Tone::info));
      if (!d.needsAccount)
        flow->addWidget(new StatusPill(QStringLiteral("No account"), Tone::success));
      if (d.thirdParty)
        flow->addWidget(new StatusPill(QStringLiteral("Third party"), Tone::warning));
      if (d.maxBytes)
        flow->addWidget(new StatusPill(
            QStringLiteral("Up to ") + QString::fromStdString(formatBytes(*d.maxBytes)),
            Tone::neutral));
      inner->addWidget(pills);
      const std::string id = d.id;
      connect(card, &TlCard::tapped, this, [this, id] { choose(id); });
      grid->addWidget(card);
    }
    column_->addWidget(cards);

    fields_.clear();
    const MediaHostDescriptor* d = selected_ ? mediaHostRegistry().descriptor(*selected_) : nullptr;
    if (d) {
      if (d->thirdParty) {
        auto* warning = new QLabel(QString::fromUtf8(kThirdPartyWarning), this);
        warning->setWordWrap(true);
        setTextColour(warning, tl.warning);
        column_->addWidget(warning);
      }
      for (const auto& field : d->fields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(prefix_ + QStringLiteral("media-host-field-") +
                            QString::fromStdString(field.key));
        edit->setPlaceholderText(field.example ? QString::fromStdString(*field.example)
                                               : QString());
        const auto typed = typed_.find(field.key);
        if (typed != typed_.end()) edit->setText(QString::fromStdString(typed->second));
        auto* label = new QLabel(QString::fromStdString(field.label) +
                                     (field.required ? QString() : QStringLiteral(" (optional)")),
                                 this);
        setTextColour(label, tl.text);
        // The label names the field for a screen reader; the example under it is only a hint.
        label->setBuddy(edit);
        column_->addWidget(label);
        auto* line = new QHBoxLayout;
        line->addWidget(edit, 1);
        if (field.secret) {
          edit->setEchoMode(QLineEdit::Password);
          // The key says the field holds a secret, to a screen reader as to the eye.
          edit->addAction(iconOf(TlIcon::key, 16, tl.textMuted), QLineEdit::LeadingPosition)
              ->setText(QStringLiteral("Secret"));
          auto* show = makeTextButton(QStringLiteral("Show"), std::nullopt, this);
          show->setObjectName(edit->objectName() + QStringLiteral("-show"));
          connect(show, &QPushButton::clicked, this, [edit, show] {
            const bool hidden = edit->echoMode() == QLineEdit::Password;
            edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            show->setText(hidden ? QStringLiteral("Hide") : QStringLiteral("Show"));
          });
          line->addWidget(show);
        }
        column_->addLayout(line);
        if (field.help) {
          auto* help = new QLabel(fieldHintMarkdown(*field.help), this);
          help->setObjectName(prefix_ + QStringLiteral("media-host-hint-") +
                              QString::fromStdString(field.key));
          help->setTextFormat(Qt::MarkdownText);
          help->setAccessibleName(QString::fromStdString(*field.help));
          help->setWordWrap(true);
          help->setContentsMargins(4, 0, 4, 0);
          help->setFont(currentTheme().text.bodySmall.font());
          setTextColour(help, tl.textMuted);
          column_->addWidget(help);
        }
        const std::string key = field.key;
        connect(edit, &QLineEdit::textChanged, this, [this, key](const QString& text) {
          typed_[key] = text.toStdString();
          // "Saved" or a passed test speaks of the fields as they were, not as typed now.
          if (message_ && message_->success) {
            message_.reset();
            if (messageLine_) messageLine_->hide();
          }
        });
        fields_[field.key] = edit;
      }
      auto* buttons = new QWidget(this);
      auto* flow = new FlowLayout(buttons, 8, 8);
      flow->setContentsMargins(0, 0, 0, 0);
      const bool main = slot_ == MediaHostSlot::main;
      auto* save =
          makeFilledButton(main ? QStringLiteral("Save") : QStringLiteral("Save fallback"));
      save->setObjectName(prefix_ + QStringLiteral("media-host-save"));
      save->setEnabled(!busy_);
      connect(save, &QPushButton::clicked, this, [this] { this->save(); });
      flow->addWidget(save);
      auto* test = makeOutlinedButton(QStringLiteral("Test connection"));
      test->setObjectName(prefix_ + QStringLiteral("media-host-test"));
      test->setEnabled(!busy_);
      connect(test, &QPushButton::clicked, this, [this] { this->test(); });
      flow->addWidget(test);
      auto* guide = makeTextButton(QStringLiteral("Guide"));
      guide->setObjectName(prefix_ + QStringLiteral("media-host-guide"));
      connect(guide, &QPushButton::clicked, this, [this] {
        ctx_.openGuide(this, QStringLiteral("media-hosts"), QStringLiteral("media-hosts.md"));
      });
      flow->addWidget(guide);
      if (storedId()) {
        auto* remove =
            makeTextButton(main ? QStringLiteral("Remove") : QStringLiteral("Remove fallback"));
        remove->setObjectName(prefix_ + QStringLiteral("media-host-remove"));
        setStyleProperty(remove, "tlTone", QStringLiteral("danger"));
        remove->setEnabled(!busy_);
        connect(remove, &QPushButton::clicked, this, [this] { this->remove(); });
        flow->addWidget(remove);
      }
      if (busy_) flow->addWidget(new BusySpinner(18));
      column_->addWidget(buttons);
    }
    messageLine_ = nullptr;
    if (message_) {
      auto* line = new QLabel(message_->text, this);
      messageLine_ = line;
      line->setObjectName(prefix_ + QStringLiteral("media-host-message"));
      line->setWordWrap(true);
      line->setMaximumWidth(340);
      setTextColour(line, message_->success ? tl.success : tl.danger);
      column_->addWidget(line);
    }
    // Controls made again join the window's Tab order at its end: they are put back where they
    // show, after the section's header.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
      if (auto* section = qobject_cast<SettingsSection*>(p)) {
        placeFocusChainAfter(section->header(), section->body());
        break;
      }
  }

  void choose(const std::string& id) {
    if (busy_) return;
    QWidget* focused = QApplication::focusWidget();
    const bool keyboardHere = focused && isAncestorOf(focused);
    selected_ = id;
    message_.reset();
    typed_ = storedId() == id ? storedValues_ : MediaHostValues{};
    rebuild();
    // The card chosen with the keyboard is made again: the keys stay on the new one (the old
    // ones go once this returns).
    const auto cards = findChildren<QWidget*>(prefix_ + QStringLiteral("media-host-") +
                                              QString::fromStdString(id));
    if (keyboardHere && !cards.isEmpty()) cards.last()->setFocus(Qt::OtherFocusReason);
  }

  MediaHostValues values() const {
    MediaHostValues out;
    for (const auto& [key, edit] : fields_) {
      const QString text = edit->text().trimmed();
      if (!text.isEmpty()) out[key] = text.toStdString();
    }
    return out;
  }

  void setBusy(bool busy) {
    busy_ = busy;
    rebuild();
  }

  void finish(std::optional<EditorMessage> message) {
    busy_ = false;
    message_ = std::move(message);
    rebuild();
  }

  // Stores the answered settings and builds the running host again from them and the keychain
  // (a changed key is not in the record); `message` shows once that is done, in this editor or
  // in the one the section was rebuilt with meanwhile.
  void apply(const AppSettings& answered, std::optional<EditorMessage> message) {
    AppServices* services = &ctx_.services;
    QPointer<HostEditor> self(this);
    QPointer<SettingsPageSection> section(section_);
    std::optional<EditorMessage>* carried = &carried_;
    services->settingsNotifier()->update(
        [answered](const AppSettings& now) { return withHostsOf(now, answered); },
        [self, section, carried, services, message](const std::optional<QString>& error) {
          if (!section) return;  // the carried message belongs to the section
          if (error) {
            *carried = EditorMessage{QStringLiteral("Could not save the host: ") + *error, false};
          } else {
            *carried = message;
            services->refreshTick()->bump();
          }
          if (self) {
            self->busy_ = false;
            self->rebuild();
          } else {
            section->refresh();
          }
        },
        true);
  }

  void save() {
    if (!selected_ || busy_) return;
    const MediaHostValues typed = values();
    const auto missing = mediaHostRegistry().missingFields(*selected_, typed);
    if (!missing.empty()) {
      QString list;
      for (const auto& label : missing) {
        if (!list.isEmpty()) list += QStringLiteral(", ");
        list += QString::fromStdString(label);
      }
      finish(EditorMessage{QStringLiteral("Fill in ") + list, false});
      return;
    }
    message_.reset();
    setBusy(true);
    const AppSettings settings = ctx_.settings();
    auto secrets = ctx_.services.secrets();
    const std::string id = *selected_;
    const MediaHostSlot slot = slot_;
    QPointer<HostEditor> self(this);
    runInBackground(
        this, [=] { return storeMediaHost(settings, *secrets, id, typed, slot); },
        [self](AppSettings answered) {
          if (self) self->apply(answered, EditorMessage{QStringLiteral("Saved"), true});
        },
        [self](std::exception_ptr error) {
          if (self)
            self->finish(EditorMessage{
                QStringLiteral("Could not save the host: ") + failureReason(error), false});
        });
  }

  void test() {
    if (!selected_ || busy_) return;
    message_.reset();
    setBusy(true);
    const std::string id = *selected_;
    const MediaHostValues typed = values();
    auto core = ctx_.services.core();
    QPointer<HostEditor> self(this);
    runInBackground(
        this,
        [core, id, typed] {
          auto host = createMediaHostFrom(id, typed, core->http);
          host->verify();
          return verifySuccessMessage(*host);
        },
        [self](std::string text) {
          if (self) self->finish(EditorMessage{QString::fromStdString(text), true});
        },
        [self](std::exception_ptr error) {
          if (!self) return;
          QString text;
          try {
            std::rethrow_exception(error);
          } catch (const MediaHostException& e) {
            text = cleanFailureText(e.message());
          } catch (...) {
            text = failureReason(error);
          }
          self->finish(EditorMessage{text, false});
        });
  }

  void remove() {
    const auto stored = storedId();
    if (!stored || busy_) return;
    const bool main = slot_ == MediaHostSlot::main;
    const auto fallback = main ? ctx_.settings().fallbackMediaHostId : std::nullopt;
    const QString name = hostShortName(*stored);
    QPointer<HostEditor> self(this);
    const bool yes = ctx_.confirm(
        this, QStringLiteral("Remove ") + name + QStringLiteral("?"),
        fallback ? QStringLiteral("TOLVARA deletes the saved keys and passwords of ") + name +
                       QStringLiteral(" from this computer, and ") + hostShortName(*fallback) +
                       QStringLiteral(", the fallback, becomes the main host.")
                 : QStringLiteral("TOLVARA deletes the saved keys and passwords of ") + name +
                       QStringLiteral(" from this computer. ") +
                       namesInWords(mediaHostUsersOf(ctx_.services).byLink) +
                       QStringLiteral(" cannot get photos or videos until a host is set up "
                                      "again."),
        QStringLiteral("Remove"), true);
    if (!self || !yes) return;
    message_.reset();
    setBusy(true);
    const AppSettings settings = ctx_.settings();
    auto secrets = ctx_.services.secrets();
    const MediaHostSlot slot = slot_;
    runInBackground(
        this, [=] { return clearMediaHost(settings, *secrets, slot); },
        [self, fallback](AppSettings answered) {
          if (!self) return;
          std::optional<EditorMessage> message;
          if (fallback)
            message = EditorMessage{QStringLiteral("Removed. ") + hostShortName(*fallback) +
                                        QStringLiteral(", the fallback, is now the main host."),
                                    true};
          self->apply(answered, message);
        },
        [self](std::exception_ptr error) {
          if (self)
            self->finish(EditorMessage{
                QStringLiteral("Could not remove the host: ") + failureReason(error), false});
        });
  }

  SettingsContext& ctx_;
  MediaHostSlot slot_;
  std::optional<EditorMessage>& carried_;
  SettingsPageSection* section_;
  QString prefix_;
  QVBoxLayout* column_;
  std::optional<std::string> selected_;
  MediaHostValues storedValues_;
  MediaHostValues typed_;
  std::map<std::string, QLineEdit*> fields_;
  std::optional<EditorMessage> message_;
  QPointer<QLabel> messageLine_;
  bool busy_ = false;
};

class MediaHostSection : public SettingsPageSection {
 public:
  explicit MediaHostSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Media hosting"), TlIcon::cloud,
                            mediaHostHelp(c.services)) {
    connect(ctx_.services.mediaHostNotice(), &MediaHostNoticeNotifier::changed, this,
            &SettingsPageSection::refresh);
  }

 protected:
  bool needsRebuild(const AppSettings& before, const AppSettings& now) const override {
    return before.mediaHostId != now.mediaHostId ||
           before.fallbackMediaHostId != now.fallbackMediaHostId ||
           before.mediaHostConfig != now.mediaHostConfig ||
           before.fallbackMediaHostConfig != now.fallbackMediaHostConfig ||
           before.clockFormat != now.clockFormat;
  }

  void build() override {
    const AppSettings& s = ctx_.settings();
    const MediaHostUsers users = mediaHostUsersOf(ctx_.services);
    QString reason;
    if (!users.byLink.isEmpty())
      reason = namesInWords(users.byLink) +
               QStringLiteral(
                   " cannot receive uploads: they fetch photos and videos from a "
                   "public web address. ");
    if (!users.soundLinks.isEmpty())
      reason += namesInWords(users.soundLinks) +
                QStringLiteral(" take sound files only as a link to such an address. ");
    // Nostr notes keep their links for good: a host whose links run out is not ready for them.
    const auto temporary = temporaryLinksOf(s);
    const bool nostrNeedsLasting = temporary && users.byLink.contains(QStringLiteral("Nostr"));
    QString lasting;
    if (nostrNeedsLasting)
      lasting = QStringLiteral(" Nostr notes are permanent, but ") +
                QString::fromStdString(temporary->host) +
                QStringLiteral(" only makes temporary links: ") +
                QString::fromStdString(temporary->fix) + QLatin1Char('.');
    StatusPill* pill = nullptr;
    if (!s.mediaHostId)
      pill = new StatusPill(QStringLiteral("Not set up"), Tone::neutral);
    else if (nostrNeedsLasting)
      pill =
          new StatusPill(hostShortName(*s.mediaHostId) + QStringLiteral(" \u00b7 temporary links"),
                         Tone::warning, TlIcon::warning);
    else
      pill = new StatusPill(hostShortName(*s.mediaHostId) + QStringLiteral(" \u00b7 ready"),
                            Tone::success, TlIcon::check);
    pill->setObjectName(QStringLiteral("media-host-status-pill"));
    auto* why = new SettingRow(
        QStringLiteral("Why this exists"),
        reason +
            QStringLiteral("TOLVARA can put your media on a host you choose for a few "
                           "minutes, then remove it where the host allows.") +
            lasting,
        pill);
    why->setObjectName(QStringLiteral("media-host-status"));
    addRow(why);
    addRow(new HostEditor(ctx_, MediaHostSlot::main, mainMessage_, this));
    if (!s.mediaHostId) return;
    auto* fallback = new SettingRow(
        QStringLiteral("Fallback host"),
        QStringLiteral("If ") + hostShortName(*s.mediaHostId) +
            QStringLiteral(" can't store a file (for example because its server is down), "
                           "TOLVARA tries this host instead, so the post still goes out. Choose "
                           "one from a different provider: Litterbox and Catbox are run by the "
                           "same people."),
        s.fallbackMediaHostId ? new StatusPill(hostShortName(*s.fallbackMediaHostId) +
                                                   QStringLiteral(" \u00b7 ready"),
                                               Tone::success, TlIcon::check)
                              : new StatusPill(QStringLiteral("None"), Tone::neutral));
    fallback->setObjectName(QStringLiteral("media-host-fallback-status"));
    if (const auto& notice = ctx_.services.mediaHostNotice()->state()) {
      auto* well = new TlWell(false, fallback);
      well->setObjectName(QStringLiteral("media-host-fallback-notice"));
      auto* line = new QHBoxLayout(well);
      auto* icon = new QLabel(well);
      icon->setPixmap(iconPixmap(TlIcon::info, 16, currentTheme().tl.info));
      line->addWidget(icon, 0, Qt::AlignTop);
      auto* text = new QLabel(QStringLiteral("The fallback stepped in at ") +
                                  TimeFormatting::from(s).clock(toDateTime(notice->at)) +
                                  QStringLiteral(". ") + QString::fromStdString(notice->text),
                              well);
      text->setWordWrap(true);
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      line->addWidget(text, 1);
      fallback->setUnder(well);
    }
    addRow(fallback);
    if (s.fallbackMediaHostId || fallbackOpened_) {
      auto* editor = new HostEditor(ctx_, MediaHostSlot::fallback, fallbackMessage_, this);
      editor->setObjectName(QStringLiteral("fallback-") + QString::number(fallbackCounter_));
      addRow(editor);
    } else {
      auto* add = makeOutlinedButton(QStringLiteral("Add a fallback host"), TlIcon::add);
      add->setObjectName(QStringLiteral("media-host-add-fallback"));
      connect(add, &QPushButton::clicked, this, [this] {
        fallbackOpened_ = true;
        ++fallbackCounter_;
        refresh();
      });
      auto* holder = new QWidget;
      auto* row = new QHBoxLayout(holder);
      row->setContentsMargins(20, 8, 20, 16);
      row->addWidget(add, 0, Qt::AlignLeft);
      addRow(holder);
    }
  }

 private:
  std::optional<EditorMessage> mainMessage_;
  std::optional<EditorMessage> fallbackMessage_;
  bool fallbackOpened_ = false;
  int fallbackCounter_ = 0;
};

}  // namespace

SettingsPageSection* makeMediaHostSection(SettingsContext& c) {
  return new MediaHostSection(c);
}

}  // namespace tolvara
