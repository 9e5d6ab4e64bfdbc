#include "adapters/youtube/youtube_posts_adapter.h"

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/icu_pattern.h"
#include "util/ascii.h"
#include "util/joined.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kPostsName = "YouTube Posts";

bool isChannelId(const std::string& text) {
  static const std::regex pattern("^UC[A-Za-z0-9_-]{22}$");
  return std::regex_match(text, pattern);
}

std::string postText(const PostVariant& variant) {
  return trimSpace(variant.threadParts.size() > 1 ? joined(variant.threadParts, "\n\n")
                                                  : variant.text);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
  if (parts.size() < 2) return parts.empty() ? "" : parts.front();
  std::vector<std::string> head(parts.begin(), parts.end() - 1);
  return joined(head, ", ") + " and " + parts.back();
}

std::string labelHelp() {
  return std::string(
             "Optional. A name for this account in TOLVARA, e.g. your username. TOLVARA "
             "never signs in to ") +
         kPostsName + "; you post from its own app or website.";
}

}  // namespace

YouTubePostsAdapter::YouTubePostsAdapter(std::string webRoot) : webRoot_(std::move(webRoot)) {}

std::string YouTubePostsAdapter::webHost() const {
  // "youtube.com": a link may come with or without "www." or from the mobile site.
  const std::string host = urlHost(webRoot_);
  return host.rfind("www.", 0) == 0 ? host.substr(4) : host;
}

PlatformDescriptor YouTubePostsAdapter::makeDescriptor() const {
  PlatformDescriptor d;
  d.id = "youtube_posts";
  d.displayName = kPostsName;
  d.shortName = "YT Posts";
  d.iconKey = "youtube";
  d.homepage = webRoot_;
  d.tiers = {PlatformTier::handoff};
  d.defaultTier = PlatformTier::handoff;
  d.docsPath = "docs/platforms/youtube_posts.md";
  d.requirements =
      "Any channel with advanced features turned on (YouTube Studio > Settings > Channel > "
      "Feature eligibility) that is not set as \"Made for Kids\". There is no subscriber "
      "minimum. TOLVARA never signs in to YouTube; you post on " +
      webHost() + " or in the YouTube app.";
  d.pricing =
      "Free. YouTube's API can upload videos but cannot create posts, so TOLVARA uses hand-off: "
      "it copies your text and opens YouTube, where you choose Create > Create post. For videos, "
      "connect \"YouTube\".";
  d.text.counting = CountingRule::utf16;
  d.text.note =
      "YouTube publishes no length limit for posts; viewers see about the first 280 characters "
      "before \"Read more\". For a poll or quiz the text is the question.";
  d.media.maxImages = 10;
  d.media.maxVideos = 0;
  d.media.imageMaxBytes = 16'777'216;
  d.media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  d.media.videoTypes = {"video/mp4", "video/quicktime"};
  d.media.paragraphMediaStyle = ParagraphMediaStyle::none;
  d.media.note =
      "Up to 10 images or GIFs, JPG/PNG/GIF/WEBP, 16 MB each; square (1:1) shows best in the "
      "feed. A post cannot upload a video: paste a YouTube video link instead.";
  d.pollRules = PollRules{.minOptions = 2,
                          .maxOptions = 4,
                          .maxOptionLength = 65,
                          .quizzes = true,
                          .maxQuizOptionLength = 80,
                          .maxExplanationLength = 500,
                          .imagePolls = true,
                          .maxImageCaptionLength = 36,
                          .note =
                              "Text polls, image polls (2 to 4 images with captions) and "
                              "quizzes with one correct answer."};
  d.options = {PostOption{
      .id = "textCardChoice",
      .label = "A post with words only",
      .kind = PostOptionKind::choice,
      .help = "YouTube Posts takes the words alone or with an image. The card is the one your "
              "other networks get.",
      .choices = {{"card", "With a text card (an image of the words)"}, {"text", "Text only"}},
      .defaultLabel = "A text card when the post makes one for another network"}};
  return d;
}

std::optional<std::string> YouTubePostsAdapter::connectIntro() const {
  return "**YouTube Posts work by hand-off.** These are the text and image posts on your "
         "channel's **Posts** tab (once called\n"
         "the Community tab), not videos or Shorts. For videos, connect **YouTube** instead.\n\n"
         "YouTube's API can upload videos but has no way to create posts, and the tools that "
         "fake it drive YouTube's website with\n"
         "your login cookies, which YouTube's terms forbid. So when you publish, TOLVARA copies "
         "your text and opens YouTube. Choose\n"
         "**Create** > **Create post**, paste, add "
         "your images and select **Post**.\n\n"
         "Your channel needs advanced features turned on (YouTube Studio > **Settings** > "
         "**Channel** > **Feature eligibility**)\n"
         "and must not be set as Made for Kids. There is no subscriber minimum.";
}

std::vector<ConnectSpec> YouTubePostsAdapter::connectSpecs() const {
  return {ConnectSpec{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "label",
                              .label = "Label",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = labelHelp(),
                              .placeholder = kPostsName},
                 ConnectField{.key = "channel",
                              .label = "Your channel",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Recommended. Your handle (@name) or channel link: TOLVARA "
                                      "then opens your channel's **Posts** tab, where the post "
                                      "box is, instead of YouTube's home page.",
                              .placeholder = "@yourchannel"}},
      .usesBrowser = false,
      .intro = *connectIntro()}};
}

std::optional<std::string> YouTubePostsAdapter::parseChannel(const std::string& input) const {
  std::string text = trimSpace(input);
  if (text.empty()) return std::nullopt;
  const std::string host = webHost();
  if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0 ||
      text.rfind("www.", 0) == 0 || text.rfind(host, 0) == 0) {
    if (text.rfind("http", 0) != 0) text = "https://" + text;
    const auto url = Url::parse(text);
    const std::string linkHost = url ? asciiLower(url->host) : "";
    const auto onYouTube = [&](const std::string& h) {
      return h == host || (h.size() > host.size() &&
                           h.compare(h.size() - host.size() - 1, host.size() + 1, "." + host) == 0);
    };
    if (!url || !onYouTube(linkHost)) {
      throw ConnectException("That is not a " + host + " channel link", "channel");
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    const std::string& path = url->path;
    while (start <= path.size()) {
      const std::size_t end = path.find('/', start);
      const std::string segment =
          path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!segment.empty()) segments.push_back(segment);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (segments.size() >= 2 && segments[0] == "channel" && isChannelId(segments[1])) {
      return "channel/" + segments[1];
    }
    if (segments.empty() || segments[0].front() != '@') {
      throw ConnectException("Use your channel link (" + host + "/@name) or just @name", "channel");
    }
    text = percentDecode(segments[0], false);
  }
  if (isChannelId(text)) return "channel/" + text;
  if (text.front() != '@') text = "@" + text;
  static const IcuPattern handle("^@[\\p{L}\\p{N}._-]{3,30}$");
  if (!handle.matchesWhole(toUtf16(text))) {
    throw ConnectException(
        "A YouTube handle is @ plus 3 to 30 letters, numbers, dots, dashes or underscores",
        "channel");
  }
  return text;
}

std::optional<std::string> YouTubePostsAdapter::postsTabUrl(const ConnectedAccount& account) const {
  const auto channel = lenient_json::text(lenient_json::at(account.config, "channel"));
  if (!channel || channel->empty()) return std::nullopt;
  return webRoot_ + "/" + *channel + "/posts";
}

ConnectResult YouTubePostsAdapter::connect(PlatformTier tier, const FormValues& values,
                                           AdapterContext&) {
  if (tier != PlatformTier::handoff) {
    throw ConnectException(
        "YouTube Posts only supports the \"Hand-off (share sheet)\" tier in TOLVARA");
  }
  const auto value = [&](const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  };
  const auto channel = parseChannel(value("channel"));
  const std::string label = trimSpace(value("label"));
  if (codePointCount(label) > 80) {
    throw ConnectException("Please keep the label under 80 characters", "label");
  }
  ConnectedAccount account;
  account.id = "youtube_posts:handoff:" + uuidV4();
  account.platformId = "youtube_posts";
  account.tier = PlatformTier::handoff;
  if (channel && channel->front() == '@') account.handle = *channel;
  account.displayName = !label.empty() ? label : account.handle.value_or(kPostsName);
  if (channel) account.profileUrl = webRoot_ + "/" + *channel;
  Json config = Json::object();
  if (!label.empty()) config["label"] = label;
  if (channel) config["channel"] = *channel;
  account.config = std::move(config);
  return ConnectResult{.account = std::move(account)};
}

PublishResult YouTubePostsAdapter::publishPost(const PostVariant&, const ConnectedAccount&,
                                               const AccountSecrets&, AdapterContext& context) {
  context.log().warn(
      "publish() called for hand-off-only platform youtube_posts; returning "
      "unsupported");
  return PublishResult::failure(PublishError{
      .kind = PublishErrorKind::unsupported,
      .message = std::string(kPostsName) +
                 " has no posting API that TOLVARA can use. Use the hand-off instead: TOLVARA "
                 "copies your text and opens " +
                 kPostsName + " so you can post it yourself."});
}

std::vector<ValidationIssue> YouTubePostsAdapter::validate(const PostVariant& variant,
                                                           const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  if (variant.poll && !variant.poll->imageOptions && variant.hasMedia()) {
    issues.push_back(ValidationIssue::warning(
        "youtube_posts.poll_images",
        "A YouTube poll or quiz cannot carry images, so the images are left out here (an image "
        "poll uses them as answers)",
        "media"));
  }
  if (utf16Length(postText(variant)) > 280) {
    issues.push_back(ValidationIssue::info(
        "youtube_posts.read_more",
        "YouTube shows about the first 280 characters; the rest is behind \"Read more\"", "text"));
  }
  return issues;
}

std::optional<HandoffPlan> YouTubePostsAdapter::buildHandoff(
    const PostVariant& variant, const ConnectedAccount& account) const {
  const std::optional<PostPoll>& poll = variant.poll;
  const std::vector<std::string> answers = poll ? poll->cleanOptions() : std::vector<std::string>{};
  const bool imagePoll = poll && poll->imageOptions;
  const bool quiz = poll && poll->kind == PollKind::quiz;
  const std::vector<MediaAttachment> images =
      !poll || imagePoll ? variant.media : std::vector<MediaAttachment>{};
  const std::size_t n = images.size();
  const auto tab = postsTabUrl(account);
  const std::string text = postText(variant);
  const std::string host = webHost();
  const std::string pronoun = n == 1 ? "it" : "them";
  const std::string imageHint =
      "Copy each with its button in TOLVARA and press Ctrl+V if the post box takes pasted "
      "images, or use **Save media to Downloads** and drag " +
      pronoun + " in.";

  std::optional<std::size_t> correct;
  if (quiz && poll->correctIndex && *poll->correctIndex >= 0 &&
      *poll->correctIndex < static_cast<std::int64_t>(poll->options.size()) &&
      !trimSpace(poll->options[static_cast<std::size_t>(*poll->correctIndex)]).empty()) {
    std::size_t before = 0;
    for (std::int64_t i = 0; i < *poll->correctIndex; ++i) {
      if (!trimSpace(poll->options[static_cast<std::size_t>(i)]).empty()) ++before;
    }
    correct = before;
  }
  const std::string explanation = quiz ? trimSpace(poll->explanation.value_or("")) : "";

  std::vector<std::string> steps;
  steps.push_back(tab ? "TOLVARA opens your channel's **Posts** tab: click the post box at the "
                        "top (or **Create** > **Create post**)."
                      : "On " + host +
                            " select **Create** > **Create post** at the top of the page. (Add "
                            "your channel to this account in TOLVARA and it opens your Posts tab "
                            "directly.)");
  if (!text.empty()) {
    steps.push_back(poll ? "Press Ctrl+V (⌘V on a Mac) to paste your question: it is on the "
                           "clipboard."
                         : "Press Ctrl+V (⌘V on a Mac) to paste your text: it is on the "
                           "clipboard.");
  }
  if (!poll && n > 0) {
    steps.push_back("Choose the image option and add your " +
                    (n == 1 ? std::string("image") : std::to_string(n) + " images") + ". " +
                    imageHint);
  }
  if (imagePoll) {
    steps.push_back("Choose the **poll** option and switch to an **image poll**. Add the " +
                    std::to_string(n) + " images in order and give each the caption below. " +
                    imageHint);
  } else if (poll && !quiz) {
    steps.push_back("Choose the **poll** option and add the " + std::to_string(answers.size()) +
                    " answers below (each has a copy button).");
  } else if (quiz) {
    steps.push_back("Choose the **quiz** option and add the " + std::to_string(answers.size()) +
                    " answers below (each has a copy button).");
    if (correct) {
      steps.push_back("Mark answer " + std::to_string(*correct + 1) + " as correct: \"" +
                      answers[*correct] + "\".");
    }
    if (!explanation.empty()) steps.push_back("Paste the explanation below.");
  }
  steps.push_back("Select **Post** (or the arrow next to it to schedule).");

  std::vector<HandoffSnippet> snippets;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    std::string label = (imagePoll ? "Image " + std::to_string(i + 1) + " caption"
                                   : "Answer " + std::to_string(i + 1));
    if (quiz && correct == i) label += " (correct)";
    snippets.push_back({label, answers[i]});
  }
  if (!explanation.empty()) snippets.push_back({"Explanation", explanation});

  std::string note = "YouTube has no link that opens a prefilled post, so your " +
                     std::string(poll ? "question is" : "text is") + " on the clipboard";
  if (n > 0) note += " and you add the images in its post editor";
  if (!answers.empty()) {
    note += std::string("; copy the ") + (imagePoll ? "captions" : "answers") + " one by one below";
  }
  note += ".";

  std::vector<std::string> parts{poll ? "your question" : "your text"};
  if (!poll && n > 0)
    parts.push_back(n == 1 ? "your image" : "your " + std::to_string(n) + " images");
  if (poll) {
    const std::string kind = imagePoll ? "image poll" : quiz ? "quiz" : "poll";
    parts.push_back("the " + kind + " with its " + std::to_string(answers.size()) + " " +
                    (imagePoll ? "images and captions" : "answers"));
  }
  if (quiz && correct) parts.push_back("the correct answer");
  if (quiz && !explanation.empty()) parts.push_back("the explanation");

  HandoffPlan plan;
  plan.platformId = "youtube_posts";
  plan.steps = numberedSteps(steps);
  if (!text.empty()) plan.text = text;
  plan.media = images;
  plan.appPackage = "com.google.android.youtube";
  plan.appScheme = "youtube://";
  plan.webAddress = tab.value_or(webRoot_);
  plan.method = HandoffMethod::manual;
  plan.note = note;
  plan.snippets = snippets;
  plan.desktopUri = plan.webAddress;
  plan.desktopSteps = numberedSteps(
      {(tab ? std::string("Your channel's **Posts** tab opens") : host + " opens") +
           " (sign in if asked), and the TOLVARA browser extension opens the post box and adds " +
           listed(parts) + ".",
       "If something is missing, use the **Insert** buttons in the TOLVARA panel or the copy "
       "buttons below.",
       "Check the post, then select **Post** (or the arrow next to it to schedule)."});
  return plan;
}

}  // namespace tolvara
