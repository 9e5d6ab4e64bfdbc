// Publishing through scripted relays: what the relays answer decides the result, a lost OK is
// found by asking, silence ends as unconfirmed, and a thread that breaks off resumes without
// sending a live part again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "adapters/adapter_exception.h"
#include "adapters/nostr/nip19.h"
#include "adapters/nostr/nostr_fixture.h"
#include "adapters/nostr/nostr_notes.h"
#include "adapters/nostr/unconfirmed_notes.h"
#include "storage/json_file.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"
#include "util/digest.h"

namespace tolvara {
namespace {

class NostrPublishTest : public NostrFixture {
 protected:
  NostrAdapter adapter() {
    return NostrAdapter(NostrAdapterSettings{.timings = fastTimings(),
                                             .relayListTimeout = std::chrono::milliseconds(300),
                                             .pollInterval = std::chrono::milliseconds(1),
                                             .connector = scriptedConnector(),
                                             .discoveryRelay = "wss://discovery.test"});
  }
  PublishResult publish(const PostVariant& variant, const std::vector<std::string>& relays) {
    auto context = makeContext();
    NostrAdapter nostr = adapter();
    return nostr.publish(variant, account(relays), secrets(), *context);
  }
  // Accepts every event; `refuse` names a text that makes it refuse with `why`.
  static void acceptAll(ScriptedRelay& relay, const std::string& refuse = "",
                        const std::string& why = "") {
    relay.onFrame = [refuse, why](const Json& frame, ScriptedRelay& r) {
      if (frame[0] == "EVENT") {
        const auto event = *NostrEvent::fromJson(frame[1]);
        const bool no = !refuse.empty() && event.content.find(refuse) != std::string::npos;
        if (!no) r.keep(event);
        r.reply(Json::array({"OK", event.id, !no, no ? why : ""}));
      } else if (frame[0] == "REQ") {
        r.answerQuery(frame);
      }
    };
  }
  static std::vector<NostrEvent> notes(ScriptedRelay& relay) {
    std::lock_guard lock(relay.mutex);
    return relay.stored;
  }
};

TEST_F(NostrPublishTest, ANoteGoesToEveryRelayAndCountsOnceOneHasIt) {
  acceptAll(relay("wss://a.test"));
  acceptAll(relay("wss://b.test"), "hello", "blocked: not on the allow list");
  const PublishResult result =
      publish(post("hello #Nostr"), {"wss://a.test", "wss://b.test", "wss://down.test"});
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  ASSERT_EQ(notes(relay("wss://a.test")).size(), 1u);
  const NostrEvent note = notes(relay("wss://a.test")).front();
  EXPECT_EQ(result.remoteId, note.id);
  EXPECT_EQ(result.remoteUrl, "https://njump.me/" + Nip19::encode("note", note.id));
  EXPECT_TRUE(result.threadRemoteIds.empty());
  EXPECT_EQ(note.tags, (NostrTags{{"t", "nostr"}}));
  EXPECT_TRUE(verifyNostrEvent(note));
  bool logged = false;
  for (const std::string& line : logLines())
    logged |= line.starts_with("info: Nostr note note1") &&
              line.find("accepted by 1/3 relays (wss://a.test)") != std::string::npos;
  EXPECT_TRUE(logged);
  expectKeyNeverShown();
}

TEST_F(NostrPublishTest, ControlCharactersNeverReachASignedNote) {
  // NIP-01 keeps control characters raw where common JSON writers escape them, so a note that
  // held one would get another id from relays built on such a writer. The id of what is sent
  // must be the same whichever way it is worked out.
  acceptAll(relay("wss://a.test"));
  PostVariant variant =
      thread({"a\x01"
              "b #t\x02"
              "ag\tend\n",
              "second\x1b[0m part"});
  variant.tags = {"x\x07y"};
  variant.link = "https://example.com/\x03";
  variant.contentWarning = "c\x1fw";
  const PublishResult result = publish(variant, {"wss://a.test"});
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  std::vector<NostrEvent> sent = notes(relay("wss://a.test"));
  ASSERT_EQ(sent.size(), 2u);
  std::sort(sent.begin(), sent.end(),
            [](const NostrEvent& x, const NostrEvent& y) { return x.createdAt < y.createdAt; });
  EXPECT_EQ(sent[0].content, "ab #tag\tend\n");
  EXPECT_EQ(
      sent[0].tags,
      (NostrTags{
          {"t", "tag"}, {"t", "xy"}, {"r", "https://example.com/"}, {"content-warning", "cw"}}));
  EXPECT_EQ(sent[1].content, "second[0m part");
  for (const NostrEvent& event : sent) {
    const Json escaped = Json::array(
        {0, event.pubkey, event.createdAt, event.kind, event.toJson()["tags"], event.content});
    EXPECT_EQ(sha256Hex(escaped.dump()), event.id) << event.content;
    EXPECT_TRUE(verifyNostrEvent(event));
  }
}

TEST_F(NostrPublishTest, AHostileRelayCannotCrashThePublishOrFloodTheLog) {
  // Before it answers, the relay sends frames nested far deeper than any real one (about
  // 130 KB) in every frame type whose values are read, then floods notices: one of 15 MB, one
  // long notice a thousand times and two hundred different ones. Its OK still counts.
  const std::string deep = std::string(65000, '[') + std::string(65000, ']');
  const std::string longNotice(64 * 1024, 'n');
  ScriptedRelay& hostile = relay("wss://hostile.test");
  hostile.onFrame = [&](const Json& frame, ScriptedRelay& r) {
    if (frame[0] == "REQ") r.answerQuery(frame);
    if (frame[0] != "EVENT") return;
    const NostrEvent event = *NostrEvent::fromJson(frame[1]);
    for (const char* type : {"NOTICE", "OK", "EOSE", "CLOSED", "EVENT", "AUTH"})
      r.connection->deliver("[\"" + std::string(type) + "\"," + deep + ",true,\"x\"]");
    r.connection->deliver("[\"OK\",\"" + event.id + "\"," + deep + "]");
    r.reply(Json::array({"NOTICE", std::string(15 * 1024 * 1024, 'x')}));
    for (int i = 0; i < 1000; ++i) r.reply(Json::array({"NOTICE", longNotice}));
    for (int i = 0; i < 200; ++i)
      r.reply(Json::array({"NOTICE", "slow down " + std::to_string(i)}));
    r.reply(Json::array({"NOTICE", Json::array({Json::array({"not text"})})}));
    r.reply(Json::array({"OK", Json::array({event.id}), false, "blocked: id not text"}));
    r.keep(event);
    r.reply(Json::array({"OK", event.id, true, std::string(1024 * 1024, 'm')}));
  };
  const PublishResult result = publish(post("hello"), {"wss://hostile.test"});
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  ASSERT_EQ(notes(hostile).size(), 1u);
  EXPECT_EQ(result.remoteId, notes(hostile).front().id);
  EXPECT_EQ(hostile.count("EVENT"), 1u);

  const std::vector<std::string> lines = logLines();
  std::size_t bytes = 0;
  for (const std::string& line : lines) {
    bytes += line.size();
    EXPECT_LT(line.size(), 2000u) << line.substr(0, 200);
  }
  EXPECT_LT(lines.size(), 60u);
  EXPECT_LT(bytes, 40000u);
  const std::string cut = "\u2026";
  const auto has = [&lines](const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  };
  EXPECT_TRUE(has("info: wss://hostile.test NOTICE: " + std::string(600, 'x') + cut));
  EXPECT_TRUE(has("info: wss://hostile.test NOTICE: " + std::string(600, 'n') + cut));
  EXPECT_TRUE(
      has("info: wss://hostile.test NOTICE: " + std::string(600, 'n') + cut + " (999 more times)"));
  EXPECT_TRUE(has("info: wss://hostile.test NOTICE: slow down 17"));
  EXPECT_FALSE(has("info: wss://hostile.test NOTICE: slow down 18"));
  EXPECT_TRUE(has("info: wss://hostile.test sent 182 more notices"));
  bool acceptedLogged = false;
  for (const std::string& line : lines)
    acceptedLogged |=
        line.find("accepted by 1/1 relays (wss://hostile.test: " + std::string(600, 'm') + cut +
                  ")") != std::string::npos;
  EXPECT_TRUE(acceptedLogged);
}

TEST_F(NostrPublishTest, RefusalsAreExplainedByTheirPrefix) {
  struct Case {
    std::vector<std::string> why;
    PublishErrorKind kind;
    std::string message;
    bool raw;
  };
  const std::vector<Case> cases{
      {{"blocked: paid relay", "blocked: no"},
       PublishErrorKind::configuration,
       "Your relays do not accept notes from this key (they may be paid, invite-only or need "
       "sign-in). Add free public relays to the account.",
       false},
      {{"blocked: paid relay", "rate-limited: slow down"},
       PublishErrorKind::quota,
       "Relays are rate limiting your key; try again in a few minutes.",
       true},
      {{"invalid: bad signature", "error: whatever"},
       PublishErrorKind::validation,
       "Relays rejected the note as invalid.",
       true},
      {{"pow: difficulty 20", "pow: difficulty 20"},
       PublishErrorKind::platform,
       "Your relays require proof-of-work, which TOLVARA does not do yet.",
       true},
  };
  for (const Case& c : cases) {
    relays_.clear();
    acceptAll(relay("wss://a.test"), "note", c.why[0]);
    acceptAll(relay("wss://b.test"), "note", c.why[1]);
    const PublishResult result = publish(post("a note"), {"wss://a.test", "wss://b.test"});
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind) << c.why[1];
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->raw.has_value(), c.raw) << c.why[1];
    EXPECT_FALSE(result.error->outcomeUnknown);
    // A refusal is final: no look-up and no second try.
    EXPECT_EQ(relay("wss://a.test").count("EVENT"), 1u);
    EXPECT_EQ(relay("wss://a.test").count("REQ"), 0u);
  }
}

TEST_F(NostrPublishTest, NoRelayReachableIsANetworkFailure) {
  const PublishResult result = publish(post("x"), {"wss://down.test", "wss://gone.test"});
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::network);
  EXPECT_EQ(result.error->message, "Could not reach any Nostr relay.");
  EXPECT_TRUE(result.error->retryable);
  EXPECT_NE(result.error->raw->find("wss://down.test: connectionError (could not connect: "),
            std::string::npos);
}

TEST_F(NostrPublishTest, ARelayThatStoresWithoutOkIsFoundByAskingIt) {
  ScriptedRelay& quiet = relay("wss://quiet.test");
  quiet.onFrame = [](const Json& frame, ScriptedRelay& r) {
    if (frame[0] == "EVENT") r.keep(*NostrEvent::fromJson(frame[1]));
    if (frame[0] == "REQ") r.answerQuery(frame);
  };
  const PublishResult result = publish(post("lost ok"), {"wss://quiet.test"});
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  EXPECT_EQ(quiet.count("EVENT"), 1u);
  EXPECT_EQ(quiet.count("REQ"), 1u);
  bool logged = false;
  for (const std::string& line : logLines())
    logged |= line.find("(wss://quiet.test: no OK, but it has the note)") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(NostrPublishTest, SilentRelaysEndUnconfirmedAfterThreeTriesNeverMore) {
  ScriptedRelay& silent = relay("wss://silent.test");
  silent.onFrame = [](const Json&, ScriptedRelay&) {};
  const PublishResult result = publish(post("into the void"), {"wss://silent.test"});
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_NE(result.error->message.find("could not confirm"), std::string::npos)
      << result.error->message;
  EXPECT_EQ(silent.count("EVENT"), 3u);
  std::vector<std::string> tries;
  for (const std::string& line : progress_)
    if (line.starts_with("Sending the note again")) tries.push_back(line);
  EXPECT_EQ(tries, (std::vector<std::string>{"Sending the note again (try 2 of 3)",
                                             "Sending the note again (try 3 of 3)"}));
}

TEST_F(NostrPublishTest, ACancelWhileWaitingForTheRelaysEndsUnconfirmedAndSendsNoMore) {
  auto cancellation = std::make_shared<CancellationSignal>();
  ScriptedRelay& silent = relay("wss://silent.test");
  silent.onFrame = [cancellation](const Json& frame, ScriptedRelay&) {
    if (frame[0] == "EVENT") cancellation->cancel();
  };
  HttpSettings http{.logger = logger()};
  AdapterContext context(
      nullptr, TolvaraHttp(http), nullptr, [](const std::string&) {},
      [](const MediaAttachment&) { return std::string(); },
      AdapterContextOptions{.cancellation = cancellation, .log = logger(), .networkName = "Nostr"});
  NostrAdapter nostr(
      NostrAdapterSettings{.timings = NostrRelayTimings{}, .connector = scriptedConnector()});
  const PublishResult result =
      nostr.publish(post("stop"), account({"wss://silent.test"}), secrets(), context);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::cancelled);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_EQ(silent.count("EVENT"), 1u);
  EXPECT_EQ(silent.count("REQ"), 0u);
}

TEST_F(NostrPublishTest, ARelayThatSaysItHasNothingMeansNothingWasPosted) {
  ScriptedRelay& forgetful = relay("wss://forgetful.test");
  forgetful.onFrame = [](const Json& frame, ScriptedRelay& r) {
    if (frame[0] == "EVENT") r.reply(Json::array({"NOTICE", "too busy"}));
    if (frame[0] == "REQ") r.answerQuery(frame);
  };
  const PublishResult result = publish(post("x"), {"wss://forgetful.test"});
  ASSERT_FALSE(result.success);
  EXPECT_FALSE(result.error->outcomeUnknown);
  EXPECT_EQ(result.error->kind, PublishErrorKind::network);
  EXPECT_EQ(result.error->message,
            "No relay confirmed the note, and none of them has it, so nothing was posted. Try "
            "again, or add other relays to the account.");
  EXPECT_EQ(*result.error->raw,
            "wss://forgetful.test: timeout (no OK; checked: it does not have the note; NOTICE: "
            "too busy)");
}

TEST_F(NostrPublishTest, ARelayAskingForSignInGetsItOnceAndThenTheNote) {
  ScriptedRelay& guarded = relay("wss://guarded.test");
  auto signedInFlag = std::make_shared<bool>(false);
  guarded.onFrame = [signedInFlag](const Json& frame, ScriptedRelay& r) {
    bool& signedIn = *signedInFlag;
    if (frame[0] == "AUTH") {
      const auto auth = *NostrEvent::fromJson(frame[1]);
      const bool good =
          auth.kind == kNostrRelayAuth && verifyNostrEvent(auth) &&
          auth.tags == NostrTags{{"relay", "wss://guarded.test"}, {"challenge", "c-1"}};
      signedIn = good;
      r.reply(Json::array({"OK", auth.id, good, good ? "" : "restricted: bad auth"}));
    } else if (frame[0] == "EVENT") {
      const auto event = *NostrEvent::fromJson(frame[1]);
      if (!signedIn) {
        r.reply(Json::array({"AUTH", "c-1"}));
        r.reply(Json::array({"OK", event.id, false, "auth-required: sign in first"}));
      } else {
        r.keep(event);
        r.reply(Json::array({"OK", event.id, true, ""}));
      }
    }
  };
  const PublishResult result = publish(post("members only"), {"wss://guarded.test"});
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  EXPECT_EQ(guarded.count("AUTH"), 1u);
  EXPECT_EQ(guarded.count("EVENT"), 2u);
}

TEST_F(NostrPublishTest, AThreadThatBreaksOffKeepsItsLivePartsAndResumesAfterThem) {
  // Part 2 is refused everywhere: part 1 stays live and is named in the result.
  acceptAll(relay("wss://a.test"), "second", "blocked: no");
  acceptAll(relay("wss://b.test"), "second", "blocked: no");
  const PostVariant three = thread({"first #tag https://example.com/a", "second", "third"});
  const PublishResult broken = publish(three, {"wss://a.test", "wss://b.test"});
  ASSERT_FALSE(broken.success);
  ASSERT_EQ(notes(relay("wss://a.test")).size(), 1u);
  const NostrEvent first = notes(relay("wss://a.test")).front();
  EXPECT_TRUE(broken.resumable);
  EXPECT_EQ(broken.remoteId, first.id);
  EXPECT_EQ(broken.remoteUrl, "https://njump.me/" + Nip19::encode("note", first.id));
  EXPECT_EQ(broken.threadRemoteIds, std::vector<std::string>{first.id});
  EXPECT_TRUE(broken.error->isPartialThread()) << broken.error->message;
  EXPECT_TRUE(broken.error->message.starts_with("Part 2 of 3 failed: Your relays do not accept"))
      << broken.error->message;

  // The retry sends parts 2 and 3 only, linked to the live first part.
  relays_.clear();
  acceptAll(relay("wss://a.test"));
  PostVariant retry = three;
  retry.postedThreadIds = broken.threadRemoteIds;
  const PublishResult resumed = publish(retry, {"wss://a.test"});
  ASSERT_TRUE(resumed.success) << (resumed.error ? resumed.error->message : "");
  const auto sent = notes(relay("wss://a.test"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].content, "second");
  EXPECT_EQ(sent[0].tags,
            (NostrTags{{"e", first.id, "", "root", first.pubkey}, {"p", first.pubkey}}));
  EXPECT_EQ(sent[1].tags, (NostrTags{{"e", first.id, "", "root", first.pubkey},
                                     {"e", sent[0].id, "", "reply", first.pubkey},
                                     {"p", first.pubkey}}));
  EXPECT_EQ(sent[1].createdAt, sent[0].createdAt + 1);
  EXPECT_EQ(resumed.remoteId, first.id);
  EXPECT_EQ(resumed.threadRemoteIds, (std::vector<std::string>{first.id, sent[0].id, sent[1].id}));
  expectKeyNeverShown({broken.error->message, resumed.toString()});
}

// One adapter for several attempts, as the application keeps it, with a clock that moves on
// between them (a new note would get a new time, and so a new id).
class NostrRepeatTest : public NostrPublishTest {
 protected:
  NostrRepeatTest() { clock_ = manual.clock(); }
  PublishResult attempt(const PostVariant& variant, const std::vector<std::string>& relays) {
    manual.advance(std::chrono::minutes(30));
    auto context = makeContext();
    return nostr.publish(variant, account(relays), secrets(), *context);
  }
  // The ids of every EVENT the relay was sent, and whether each came with the same signature.
  static std::set<std::string> sentIds(ScriptedRelay& relay, bool* sameSignature = nullptr) {
    std::lock_guard lock(relay.mutex);
    std::set<std::string> ids;
    std::map<std::string, std::string> signatures;
    if (sameSignature) *sameSignature = true;
    for (const Json& frame : relay.frames) {
      if (frame[0] != "EVENT") continue;
      const auto event = *NostrEvent::fromJson(frame[1]);
      ids.insert(event.id);
      auto [known, added] = signatures.emplace(event.id, event.sig);
      if (!added && known->second != event.sig && sameSignature) *sameSignature = false;
    }
    return ids;
  }
  // A relay keeps an event once: one it holds is answered as a duplicate and not stored again.
  static bool storeOnce(ScriptedRelay& relay, const NostrEvent& event) {
    std::lock_guard lock(relay.mutex);
    for (const NostrEvent& held : relay.stored) {
      if (held.id == event.id) return false;
    }
    relay.stored.push_back(event);
    return true;
  }

  testing::ManualClock manual{Timestamp(std::chrono::seconds(1'750'000'000))};
  NostrAdapter nostr = adapter();
};

// A relay stores the note without an OK and its look-up lags behind: every attempt (the
// scheduler's passes, then the user's Retry) sends that same signed note, so the relay holds one
// note, and once the look-up finds it the post is live under that note's id.
TEST_F(NostrRepeatTest, ANoteARelayStoredWithoutSayingSoIsSentAgainAsTheSameEvent) {
  ScriptedRelay& lagging = relay("wss://lagging.test");
  auto caughtUp = std::make_shared<std::atomic<bool>>(false);
  lagging.onFrame = [caughtUp](const Json& frame, ScriptedRelay& r) {
    if (frame[0] == "EVENT") (void)storeOnce(r, *NostrEvent::fromJson(frame[1]));
    if (frame[0] == "REQ") {
      if (*caughtUp) {
        r.answerQuery(frame);
      } else {
        r.reply(Json::array({"EOSE", frame[1]}));
      }
    }
  };
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    const PublishResult failed = attempt(post("stored quietly"), {"wss://lagging.test"});
    ASSERT_FALSE(failed.success);
    // The fault fired: the relay holds the note while the check said it does not.
    EXPECT_EQ(notes(lagging).size(), 1u);
    EXPECT_EQ(failed.error->message,
              "No relay confirmed the note, and none of them has it, so nothing was posted. Try "
              "again, or add other relays to the account.");
  }
  bool sameSignature = false;
  EXPECT_EQ(sentIds(lagging, &sameSignature).size(), 1u);
  EXPECT_TRUE(sameSignature);

  *caughtUp = true;
  const PublishResult live = attempt(post("stored quietly"), {"wss://lagging.test"});
  ASSERT_TRUE(live.success) << live.toString();
  ASSERT_EQ(notes(lagging).size(), 1u);
  EXPECT_EQ(live.remoteId, notes(lagging).front().id);
  EXPECT_EQ(sentIds(lagging).size(), 1u);
}

// A relay that answers "OK false" and then "OK true" for one note has it: the failure's Retry
// sends that note again, which the relay answers as a duplicate, so the post is live once.
TEST_F(NostrRepeatTest, ARetryAfterARefusalTheRelayTookBackSendsTheSameNote) {
  ScriptedRelay& fickle = relay("wss://fickle.test");
  fickle.onFrame = [](const Json& frame, ScriptedRelay& r) {
    if (frame[0] == "REQ") r.answerQuery(frame);
    if (frame[0] != "EVENT") return;
    const auto event = *NostrEvent::fromJson(frame[1]);
    if (storeOnce(r, event)) {
      r.reply(Json::array({"OK", event.id, false, "error: could not save, try later"}));
      r.reply(Json::array({"OK", event.id, true, ""}));
    } else {
      r.reply(Json::array({"OK", event.id, true, "duplicate: already have it"}));
    }
  };
  const PublishResult refused = attempt(post("said no, then yes"), {"wss://fickle.test"});
  ASSERT_FALSE(refused.success);
  ASSERT_EQ(notes(fickle).size(), 1u);  // the fault fired: refused, yet stored
  // The user's Retry comes later than the same second, whichever clock signs a new note.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const PublishResult retried = attempt(post("said no, then yes"), {"wss://fickle.test"});
  ASSERT_TRUE(retried.success) << retried.toString();
  EXPECT_EQ(notes(fickle).size(), 1u);
  EXPECT_EQ(retried.remoteId, notes(fickle).front().id);
  EXPECT_EQ(sentIds(fickle).size(), 1u);
}

// What does make a new note after an unconfirmed one: the user's edit, and a refusal by every
// relay that a new event mends ("invalid", such as a time too old). A refusal that a new event
// would not mend keeps the note. The control: a confirmed note leaves nothing to send again.
TEST_F(NostrRepeatTest, OnlyAnEditOrARefusalANewEventMendsMakesANewNote) {
  struct Case {
    const char* name;
    std::string refusal;  // the first attempt's answer; empty: accepted
    std::string retryText;
    std::size_t notesSent;  // distinct notes over both attempts
  };
  const Case cases[] = {
      {"control: confirmed, then posted again on purpose", "", "same words", 2},
      {"blocked: kept", "blocked: not on the list", "same words", 1},
      {"rate-limited: kept", "rate-limited: slow down", "same words", 1},
      {"invalid: a new note", "invalid: created_at too old", "same words", 2},
      {"edited: a new note", "blocked: not on the list", "other words", 2},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    relays_.clear();
    const std::string url = "wss://r" + std::to_string(++round) + ".test";
    auto refuseFirst = std::make_shared<std::string>(c.refusal);
    relay(url).onFrame = [refuseFirst](const Json& frame, ScriptedRelay& r) {
      if (frame[0] == "REQ") r.answerQuery(frame);
      if (frame[0] != "EVENT") return;
      const auto event = *NostrEvent::fromJson(frame[1]);
      const bool refuse = !refuseFirst->empty();
      if (!refuse) r.keep(event);
      r.reply(Json::array({"OK", event.id, !refuse, *refuseFirst}));
      refuseFirst->clear();
    };
    PostVariant first = post("same words");
    first.postId = std::string("post-") + c.name;
    const PublishResult before = attempt(first, {url});
    EXPECT_EQ(before.success, c.refusal.empty());
    PostVariant again = first;
    again.text = c.retryText;
    const PublishResult after = attempt(again, {url});
    ASSERT_TRUE(after.success) << after.toString();
    EXPECT_EQ(sentIds(relay(url)).size(), c.notesSent);
  }
}

// The kept notes outlive the process: an adapter made anew over the same file, as after a
// restart, sends the very note the first one kept, and once a relay shows it the file lets it go.
TEST_F(NostrRepeatTest, AnUnconfirmedNoteIsSentAgainAsTheSameEventAfterARestart) {
  auto file = std::make_shared<std::optional<Json>>();
  const UnconfirmedNotesFile onDisk{.read = [file] { return *file; },
                                    .write = [file](const Json& value) { *file = value; }};
  auto started = [&] {
    return NostrAdapter(NostrAdapterSettings{
        .timings = fastTimings(),
        .relayListTimeout = std::chrono::milliseconds(300),
        .pollInterval = std::chrono::milliseconds(1),
        .connector = scriptedConnector(),
        .discoveryRelay = "wss://discovery.test",
        .unconfirmed = std::make_shared<UnconfirmedNotes>(onDisk, manual.clock())});
  };
  ScriptedRelay& lagging = relay("wss://lagging.test");
  auto caughtUp = std::make_shared<std::atomic<bool>>(false);
  lagging.onFrame = [caughtUp](const Json& frame, ScriptedRelay& r) {
    if (frame[0] == "EVENT") (void)storeOnce(r, *NostrEvent::fromJson(frame[1]));
    if (frame[0] == "REQ") {
      if (*caughtUp) {
        r.answerQuery(frame);
      } else {
        r.reply(Json::array({"EOSE", frame[1]}));
      }
    }
  };
  auto attemptWith = [&](NostrAdapter& adapter) {
    manual.advance(std::chrono::minutes(30));
    auto context = makeContext();
    return adapter.publish(post("stored quietly"), account({"wss://lagging.test"}), secrets(),
                           *context);
  };
  {
    NostrAdapter before = started();
    ASSERT_FALSE(attemptWith(before).success);
  }
  ASSERT_TRUE(file->has_value());
  ASSERT_EQ((**file)["notes"].size(), 1u);
  ASSERT_EQ(notes(lagging).size(), 1u);  // the fault fired: stored, never confirmed
  // A note signed anew would carry another second, hence another id.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));

  NostrAdapter after = started();
  ASSERT_FALSE(attemptWith(after).success);
  bool sameSignature = false;
  EXPECT_EQ(sentIds(lagging, &sameSignature).size(), 1u);
  EXPECT_TRUE(sameSignature);

  *caughtUp = true;
  const PublishResult live = attemptWith(after);
  ASSERT_TRUE(live.success) << live.toString();
  EXPECT_EQ(live.remoteId, notes(lagging).front().id);
  EXPECT_EQ(notes(lagging).size(), 1u);
  EXPECT_TRUE((**file)["notes"].empty());
}

NostrEvent keptEvent() {
  NostrEvent event;
  event.pubkey = std::string(64, 'a');
  event.createdAt = 1'750'000'000;
  event.kind = 1;
  event.content = "kept";
  event.id = nostrEventId(event.content, event.createdAt, event.kind, event.pubkey, event.tags);
  event.sig = std::string(128, 'b');
  return event;
}

// The store as the application builds it: over the data folder's file, with its warnings kept.
struct NotesOnDisk {
  testing::TempFolder folder;
  std::filesystem::path path = folder / "nostr-unconfirmed.json";
  JsonFile file{path, JsonFile::kRecordFileWriteAttempts, [](std::chrono::milliseconds) {}};
  std::shared_ptr<std::vector<std::string>> warnings = std::make_shared<std::vector<std::string>>();

  UnconfirmedNotes store(const Clock& clock) const {
    return UnconfirmedNotes(
        UnconfirmedNotesFile{.read = file.readOperation(),
                             .write = file.writeOperation(),
                             .setAside = [file = file] { return file.setAside(); }},
        clock,
        Logger("nostr-notes",
               [warnings = warnings](LogLevel level, std::string_view, std::string_view message,
                                     const std::exception*) {
                 if (level == LogLevel::warn) warnings->emplace_back(message);
               }));
  }
  // The files beside the store's whose names say they were set aside.
  std::vector<std::filesystem::path> setAside() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with("nostr-unconfirmed.json.damaged-")) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
};

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What one run kept the next finds, stamped on the application's clock; a note is let go when a
// relay showed it (drop) or its post is gone, never for its age: not when the application's
// clock moves on by weeks, nor when the system clock says the note is old.
TEST(UnconfirmedNotesFile, KeepsANoteUntilItIsShownOrItsPostIsGoneWhateverItsAge) {
  testing::ManualClock clock{Timestamp(std::chrono::seconds(1'750'000'000))};
  const NostrEvent event = keptEvent();
  NotesOnDisk disk;
  disk.store(clock.clock()).keep("acc|post|0", "print", event);
  disk.store(clock.clock()).keep("acc|other|0", "print", event);
  EXPECT_EQ(disk.store(clock.clock()).find("acc|post|0", "print"), event);
  EXPECT_EQ(disk.store(clock.clock()).find("acc|post|0", "other print"), std::nullopt);
  const Json stored = *disk.file.read();
  EXPECT_EQ(stored["notes"]["acc|post|0"]["keptAt"], formatTimestamp(clock.now()));

  clock.advance(std::chrono::days(40));
  EXPECT_EQ(disk.store(clock.clock()).find("acc|post|0", "print"), event);
  // Stamped 40 days before the system's time, as a clock that jumped would leave it.
  Json old = stored;
  old["notes"]["acc|post|0"]["keptAt"] =
      formatTimestamp(Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(
          (std::chrono::system_clock::now() - std::chrono::days(40)).time_since_epoch())));
  disk.file.write(old);
  EXPECT_EQ(UnconfirmedNotes(UnconfirmedNotesFile{.read = disk.file.readOperation()})
                .find("acc|post|0", "print"),
            event);

  UnconfirmedNotes notes = disk.store(clock.clock());
  notes.forgetPost("post");
  EXPECT_EQ(disk.store(clock.clock()).find("acc|post|0", "print"), std::nullopt);
  EXPECT_EQ(disk.store(clock.clock()).find("acc|other|0", "print"), event);
  notes.drop("acc|other|0");
  EXPECT_EQ(disk.store(clock.clock()).find("acc|other|0", "print"), std::nullopt);
  EXPECT_TRUE(disk.warnings->empty());
}

// A file that cannot be read loses what it kept, so that is said (in the log, and once to the
// caller) and the file is set aside beside itself, never emptied; the store starts a new file, and
// a note kept then outlives the process again. No damage hangs or runs away: a FIFO and a link to
// a device that never ends are refused unopened. The control, a good file, reads.
TEST(UnconfirmedNotesFile, AFileThatCannotBeReadIsSetAsideReportedAndStartedAgain) {
  testing::ManualClock clock{Timestamp(std::chrono::seconds(1'750'000'000))};
  const NostrEvent event = keptEvent();
  std::string good;
  {
    NotesOnDisk first;
    first.store(clock.clock()).keep("acc|post|0", "print", event);
    good = bytesOf(first.path);
  }
  using Make = std::function<void(const std::filesystem::path&)>;
  const auto text = [](std::string bytes) -> Make {
    return [bytes](const std::filesystem::path& at) { std::ofstream(at) << bytes; };
  };
  struct Case {
    const char* name;
    Make make;
    bool regular;  // set aside with its bytes
  };
  const Case cases[] = {
      {"control: the file as written", text(good), true},
      {"garbage", text("\x01\xffnot json at all"), true},
      {"a cut file", text(good.substr(0, good.size() / 2)), true},
      {"a list", text("[\"p1\"]"), true},
      {"an empty object", text("{}"), true},
      {"a dangling link",
       [](const std::filesystem::path& at) {
         std::filesystem::create_symlink(at.parent_path() / "elsewhere.json", at);
       },
       false},
      {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       false},
      {"a link to /dev/zero",
       [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool control = &c == &cases[0];
    NotesOnDisk disk;
    c.make(disk.path);
    const std::string before = c.regular ? bytesOf(disk.path) : std::string();
    UnconfirmedNotes notes = disk.store(clock.clock());
    const auto problem = notes.takeProblem();
    if (control) {
      EXPECT_EQ(notes.find("acc|post|0", "print"), event);
      EXPECT_EQ(problem, std::nullopt);
      EXPECT_TRUE(disk.setAside().empty());
      EXPECT_TRUE(disk.warnings->empty());
      continue;
    }
    EXPECT_EQ(notes.find("acc|post|0", "print"), std::nullopt);
    ASSERT_TRUE(problem.has_value());
    EXPECT_THAT(*problem, ::testing::HasSubstr("set aside as nostr-unconfirmed.json.damaged-"));
    EXPECT_EQ(notes.takeProblem(), std::nullopt);  // said once
    EXPECT_EQ(*disk.warnings, std::vector<std::string>{*problem});
    const auto aside = disk.setAside();
    ASSERT_EQ(aside.size(), 1u);
    if (c.regular) {
      EXPECT_EQ(bytesOf(aside.front()), before);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(disk.path)));

    notes.keep("acc|post|1", "print", event);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(disk.path)));
    EXPECT_EQ(disk.store(clock.clock()).find("acc|post|1", "print"), event);
  }
}

// Where the file cannot be set aside, it is never overwritten: what it holds may come back.
TEST(UnconfirmedNotesFile, AnUnreadableFileThatCannotBeSetAsideIsNeverOverwritten) {
  auto writes = std::make_shared<int>(0);
  UnconfirmedNotes notes(UnconfirmedNotesFile{
      .read = []() -> std::optional<Json> { throw std::runtime_error("disk error"); },
      .write = [writes](const Json&) { ++*writes; }});
  EXPECT_EQ(notes.find("acc|post|0", "print"), std::nullopt);
  notes.keep("acc|post|1", "print", keptEvent());
  notes.drop("acc|post|0");
  EXPECT_EQ(*writes, 0);
  EXPECT_EQ(notes.find("acc|post|1", "print"), keptEvent());  // kept in memory at least
  const auto problem = notes.takeProblem();
  ASSERT_TRUE(problem.has_value());
  EXPECT_THAT(*problem, ::testing::HasSubstr("disk error"));
  EXPECT_THAT(*problem, ::testing::HasSubstr("could not be set aside"));
}

TEST_F(NostrPublishTest, KeyAndRelayProblemsFailBeforeAnythingIsSent) {
  struct Case {
    AccountSecrets secrets;
    std::vector<std::string> relays;
    PublishErrorKind kind;
    std::string message;
  };
  const std::string otherKey(64, '1');
  const std::vector<Case> cases{
      {{},
       {"wss://a.test"},
       PublishErrorKind::auth,
       "The Nostr private key is missing. Reconnect this account."},
      {{{"privateKey", "nsec1qqqq"}}, {"wss://a.test"}, PublishErrorKind::auth, ""},
      {{{"privateKey", otherKey}},
       {"wss://a.test"},
       PublishErrorKind::auth,
       "The stored Nostr key does not match this account's public key. Reconnect this account."},
      {{{"privateKey", kNostrTestKey}},
       {},
       PublishErrorKind::configuration,
       "No relays configured for this Nostr account. Add at least one wss:// relay."},
  };
  acceptAll(relay("wss://a.test"));
  for (const Case& c : cases) {
    auto context = makeContext();
    NostrAdapter nostr = adapter();
    const PublishResult result = nostr.publish(post("x"), account(c.relays), c.secrets, *context);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind);
    if (!c.message.empty()) {
      EXPECT_EQ(result.error->message, c.message);
    }
    EXPECT_EQ(result.error->message.find(otherKey), std::string::npos);
  }
  EXPECT_EQ(relay("wss://a.test").count("EVENT"), 0u);
}

}  // namespace
}  // namespace tolvara
