#include "adapters/tumblr/tumblr_handoff.h"

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/tumblr/tumblr_adapter.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "util/cancellation_signal.h"
#include "util/replace_all.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

struct Facts {
  std::string body;  // bodyText without trailing whitespace
  std::string title;
  std::string link;
  std::string fullText;
  std::optional<std::string> tags;
  std::optional<std::string> type;
  std::vector<const MediaAttachment*> pictures;
  bool otherMedia = false;
  bool anyAlt = false;
};

Facts factsOf(const PostVariant& variant) {
  Facts f;
  f.body = trimSpaceEnd(tumblr::bodyText(variant));
  f.title = trimSpace(variant.title.value_or(""));
  f.link = trimSpace(variant.link.value_or(""));
  std::vector<std::string> parts;
  if (!f.title.empty()) parts.push_back(f.title);
  if (!f.body.empty()) parts.push_back(f.body);
  if (!f.link.empty() && !tumblr::containsLink(f.body, f.link)) parts.push_back(f.link);
  for (const std::string& part : parts) f.fullText += (f.fullText.empty() ? "" : "\n\n") + part;
  f.tags = TumblrApi::tagsField(variant.tags);
  f.type = tumblr::postType(variant);
  for (const MediaAttachment& media : variant.media) {
    if (media.isImage()) {
      f.pictures.push_back(&media);
      if (!trimSpace(media.altText.value_or("")).empty()) f.anyAlt = true;
    } else {
      f.otherMedia = true;
    }
  }
  return f;
}

std::string listed(const std::vector<std::string>& items) {
  if (items.size() <= 1) return items.empty() ? std::string() : items.front();
  std::string out;
  for (std::size_t i = 0; i + 1 < items.size(); ++i) out += (i == 0 ? "" : ", ") + items[i];
  return out + " and " + items.back();
}

std::string shareLink(const TumblrHosts& hosts, const QueryParameters& query) {
  return hosts.web + "/widgets/share/tool?" + encodeQuery(query);
}

std::string kindOf(const PostVariant& variant, const Facts& f) {
  if (f.type) return *f.type;
  if (!f.pictures.empty()) return "photo";
  if (variant.hasMedia()) return "video";
  if (!f.link.empty()) return "link";
  return "text";
}

std::vector<HandoffSnippet> commonSnippets(const Facts& f) {
  std::vector<HandoffSnippet> snippets;
  if (f.tags) snippets.push_back({"Tags", *f.tags});
  for (std::size_t i = 0; i < f.pictures.size(); ++i) {
    const std::string alt = trimSpace(f.pictures[i]->altText.value_or(""));
    if (alt.empty()) continue;
    snippets.push_back(
        {f.pictures.size() == 1 ? "Alt text" : "Alt text, photo " + std::to_string(i + 1), alt});
  }
  return snippets;
}

std::string altStep(const Facts& f) {
  return "Add the alt text listed below to " +
         std::string(f.pictures.size() == 1 ? "the photo" : "each photo") + ".";
}

// The composer address and steps for the browser extension, which every plan carries.
void addExtensionSteps(HandoffPlan& plan, const PostVariant& variant, const Facts& f,
                       const TumblrHosts& hosts) {
  const std::string kind = kindOf(variant, f);
  std::vector<std::string> adds;
  if (!f.pictures.empty()) {
    adds.push_back(f.pictures.size() == 1
                       ? "your photo"
                       : "your " + std::to_string(f.pictures.size()) + " photos");
  } else if (variant.hasMedia()) {
    adds.push_back(variant.media.size() == 1 ? "your video" : "your videos");
  }
  if (kind == "link") adds.push_back("the link");
  if (kind == "audio") adds.push_back("the track's link");
  if (!f.fullText.empty()) {
    adds.push_back(kind == "text"    ? "your text"
                   : kind == "quote" ? "the quote"
                   : kind == "chat"  ? "the chat lines"
                                     : "the text");
  }
  if (f.tags) adds.push_back("your tags");
  std::vector<std::string> steps{"Tumblr opens a new " + kind +
                                 " post (sign in if asked), and the TOLVARA browser extension "
                                 "adds " +
                                 listed(adds) + "."};
  if (kind == "quote" && tumblr::quoteSource(variant)) {
    steps.push_back(
        "Add the source: click Tumblr's source field, then **Insert** next to Quote source in "
        "the TOLVARA panel.");
  }
  if (f.tags) {
    steps.push_back(
        "If the tags are missing, click Tumblr's tags field, then **Insert** next to Tags in the "
        "TOLVARA panel (they are also listed below).");
  }
  if (f.anyAlt) steps.push_back(altStep(f));
  steps.push_back("Check the post, then click **Post now**.");
  plan.desktopUri = tumblrComposerFor(variant, hosts);
  plan.desktopSteps = numberedSteps(steps);
}

HandoffPlan basePlan(const PostVariant& variant, const Facts& f, const TumblrHosts& hosts) {
  HandoffPlan plan;
  plan.platformId = "tumblr";
  plan.text = f.fullText;
  plan.clipboardText = f.fullText;
  plan.media = variant.media;
  plan.appPackage = "com.tumblr";
  addExtensionSteps(plan, variant, f, hosts);
  return plan;
}

HandoffPlan textPlan(const PostVariant& variant, const Facts& f, const TumblrHosts& hosts) {
  QueryParameters query;
  if (!f.link.empty()) {
    query = {{"posttype", "link"}, {"content", f.link}};
    if (!f.body.empty()) query.emplace_back("caption", f.body);
    query.emplace_back("canonicalUrl", f.link);
  } else {
    query = {{"posttype", "text"}, {"content", f.body}};
  }
  if (!f.title.empty()) query.emplace_back("title", f.title);
  if (f.tags) query.emplace_back("tags", *f.tags);
  HandoffPlan plan = basePlan(variant, f, hosts);
  plan.media.clear();
  plan.steps = numberedSteps({"Tumblr opens a new post with your text" +
                                  std::string(f.tags ? " and tags" : "") +
                                  " filled in (sign in if asked; the draft survives the sign-in).",
                              "If anything is missing, paste it: the text is on the clipboard" +
                                  std::string(f.tags ? ", the tags are listed below" : "") + ".",
                              "Click **Post now**."});
  plan.intentUri = shareLink(hosts, query);
  plan.webAddress = hosts.web + "/new/text";
  plan.method = HandoffMethod::webIntent;
  plan.snippets = commonSnippets(f);
  return plan;
}

HandoffPlan typedPlan(const PostVariant& variant, const Facts& f, const TumblrHosts& hosts) {
  const std::string& type = *f.type;
  const auto track = type == "audio" ? tumblr::audioUrl(variant) : std::nullopt;
  const std::string body = track ? tumblr::withoutAudioLink(f.body, *track) : f.body;
  const auto source = tumblr::quoteSource(variant);
  HandoffPlan plan = basePlan(variant, f, hosts);
  plan.text = body;
  plan.clipboardText = body;
  std::vector<HandoffSnippet> snippets;
  if (type == "quote" && source) snippets.push_back({"Quote source", *source});
  if (track) snippets.push_back({"Track link", *track});
  for (HandoffSnippet& snippet : commonSnippets(f)) snippets.push_back(std::move(snippet));
  plan.webAddress = hosts.web + "/new/" + type;
  if (type == "audio") {
    std::vector<std::string> steps{"Tumblr opens a new audio post (sign in if asked)."};
    if (track) {
      steps.push_back("Paste the track's link (listed below) into it; Tumblr shows the player.");
    }
    if (!body.empty()) steps.push_back("Then paste your text below it: it is on the clipboard.");
    if (f.tags) steps.push_back("Add the tags listed below.");
    steps.push_back("Click **Post now**.");
    plan.steps = numberedSteps(steps);
    plan.method = HandoffMethod::manual;
  } else {
    QueryParameters query{{"posttype", type}, {"content", body}};
    std::string what;
    if (type == "quote") {
      if (source) query.emplace_back("caption", *source);
      what = "your quote" + std::string(source ? " and its source" : "");
    } else {
      if (!f.title.empty()) query.emplace_back("title", f.title);
      what = "your chat lines" + std::string(f.title.empty() ? "" : " and title");
    }
    if (f.tags) query.emplace_back("tags", *f.tags);
    plan.intentUri = shareLink(hosts, query);
    plan.steps =
        numberedSteps({"Tumblr opens a new " + type + " post with " + what +
                           (f.tags ? " and tags" : "") + " filled in (sign in if asked).",
                       "If anything is missing, paste it: the text is on the clipboard" +
                           std::string(snippets.empty() ? "" : ", the rest is listed below") + ".",
                       "Click **Post now**."});
    plan.method = HandoffMethod::webIntent;
  }
  plan.snippets = std::move(snippets);
  return plan;
}

HandoffPlan mediaPlan(const PostVariant& variant, const Facts& f, const TumblrHosts& hosts,
                      const std::optional<std::string>& problem = std::nullopt) {
  const std::string kind = f.pictures.empty() ? "video" : "photo";
  const std::string phrase = variant.media.size() == 1 ? "the " + kind : "the files";
  const bool text = !f.fullText.empty();
  std::vector<std::string> steps;
  if (text) steps.push_back("Your text is on the clipboard.");
  steps.push_back("Click **Save media to Downloads** (it saves " + phrase +
                  " with friendly names and opens the folder), open Tumblr's new " + kind +
                  " post and drag " + phrase + " into it" + (text ? ", then paste the text" : "") +
                  ".");
  if (f.tags) steps.push_back("Add the tags listed below.");
  if (f.anyAlt) steps.push_back(altStep(f));
  steps.push_back("Click **Post now**.");
  std::string note =
      "Tumblr's website cannot take files from another app, so TOLVARA cannot attach " + phrase +
      " there. TOLVARA opens a new Tumblr " + kind +
      " post; use \"Save media to Downloads\" and drag the files in.";
  if (problem) {
    std::string reason = trimSpaceEnd(*problem);
    static const std::regex kEnds("[.!?]$");
    if (!std::regex_search(reason, kEnds)) reason += ".";
    note +=
        " TOLVARA could not put the photos on your media host, so they are not filled in "
        "this time. " +
        reason;
  } else if (!f.pictures.empty()) {
    note +=
        " With a media host set up in Settings, TOLVARA fills in photo posts on computers too "
        "(photos, text and tags).";
  }
  HandoffPlan plan = basePlan(variant, f, hosts);
  plan.steps = numberedSteps(steps);
  plan.webAddress = hosts.web + "/new/" + kind;
  plan.method = HandoffMethod::shareSheet;
  plan.note = note;
  plan.snippets = commonSnippets(f);
  return plan;
}

HandoffPlan photoToolPlan(const PostVariant& variant, const Facts& f, const TumblrHosts& hosts,
                          const std::vector<std::string>& urls, const std::string& hostName) {
  std::string content;
  for (const std::string& url : urls) {
    content += (content.empty() ? "" : ",") + replaceAll(url, ",", "%2C");
  }
  QueryParameters query{{"posttype", "photo"}, {"content", content}};
  if (!f.fullText.empty()) query.emplace_back("caption", f.fullText);
  if (f.tags) query.emplace_back("tags", *f.tags);
  if (auto source = tumblr::sourceUrl(variant)) query.emplace_back("canonicalUrl", *source);
  const std::size_t count = f.pictures.size();
  const bool one = count == 1;
  std::vector<std::string> what{one ? "your photo" : "your " + std::to_string(count) + " photos"};
  if (!f.fullText.empty()) what.push_back("text");
  if (f.tags) what.push_back("tags");
  const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                 [](const MediaAttachment& m) { return m.isVideo(); });
  std::vector<std::string> steps{
      "Open the Tumblr composer: Tumblr's share tool shows a photo post with " + listed(what) +
      " filled in (sign in if asked)."};
  if (video) {
    steps.push_back(
        "The share tool cannot take your video: add it yourself in Tumblr's editor (click "
        "**Save media to Downloads** to get the file) or post it separately.");
  }
  if (f.anyAlt) steps.push_back(altStep(f));
  steps.push_back("Click **Post now**.");
  const std::string them = one ? "it" : "them";
  std::string note = "TOLVARA put " +
                     (one ? std::string("the photo") : "the " + std::to_string(count) + " photos") +
                     " on " + hostName + ", your media host, so Tumblr's share tool can fetch " +
                     them + ". Post within a day: hosts that expire files delete " + them +
                     " after about 24 hours. Alt text cannot be passed to the share tool.";
  if (video)
    note += " The share tool takes photos only as links, so the video has to be added by hand.";
  HandoffPlan plan = basePlan(variant, f, hosts);
  plan.steps = numberedSteps(steps);
  plan.intentUri = shareLink(hosts, query);
  plan.webAddress = hosts.web + "/new/photo";
  plan.method = HandoffMethod::shareSheet;
  plan.note = note;
  plan.snippets = commonSnippets(f);
  return plan;
}

}  // namespace

std::string tumblrComposerFor(const PostVariant& variant, const TumblrHosts& hosts) {
  return hosts.web + "/new/" + kindOf(variant, factsOf(variant));
}

HandoffPlan tumblrHandoff(const PostVariant& variant, const TumblrHosts& hosts) {
  const Facts f = factsOf(variant);
  if (f.type) return typedPlan(variant, f, hosts);
  if (variant.hasMedia()) return mediaPlan(variant, f, hosts);
  return textPlan(variant, f, hosts);
}

HandoffPlan tumblrPhotoHandoff(const PostVariant& variant, const TumblrHosts& hosts,
                               AdapterContext& context) {
  const Facts f = factsOf(variant);
  const std::shared_ptr<MediaHost>& host = context.mediaHost();
  if (!host || f.pictures.empty() || context.browserFills() || f.type) {
    return tumblrHandoff(variant, hosts);
  }
  const std::string hostName = host->name();
  if (const auto limit = host->maxBytes()) {
    for (const MediaAttachment* picture : f.pictures) {
      if (picture->sizeBytes <= *limit) continue;
      const std::string problem = "The photo " + picture->fileName.value_or(picture->id) +
                                  " is larger than " + hostName + " accepts";
      context.log().warn("Tumblr hand-off: " + problem + "; the photos are not filled in");
      return mediaPlan(variant, f, hosts, problem);
    }
  }
  std::vector<HostedMedia> placed;
  // Copies left on a host stay public (a bucket keeps them for good): a hand-off that does not
  // use them removes them, whether it failed or was cancelled. The host deletes with its own
  // client, which the cancelled run does not stop.
  const auto removePlaced = [&] {
    for (const HostedMedia& copy : placed) {
      try {
        host->delete_(copy);
      } catch (const std::exception& notDeleted) {
        context.log().warn("Could not delete " + copy.url + " from " + hostName, notDeleted);
      }
    }
  };
  try {
    for (std::size_t i = 0; i < f.pictures.size(); ++i) {
      const MediaAttachment& picture = *f.pictures[i];
      context.uploading(picture, "Uploading photo " + std::to_string(i + 1) + " of " +
                                     std::to_string(f.pictures.size()) + " to " + hostName);
      const std::string bytes = context.readMedia(picture);
      placed.push_back(host->upload(picture, bytes, std::chrono::hours(24), &context.http()));
    }
  } catch (const OperationCancelledException&) {
    removePlaced();
    throw;
  } catch (const std::exception& failed) {
    context.log().warn(
        "Tumblr hand-off: could not put the photos on " + hostName + "; using the plain hand-off",
        failed);
    removePlaced();
    const auto* hostFailure = dynamic_cast<const MediaHostException*>(&failed);
    return mediaPlan(
        variant, f, hosts,
        hostFailure != nullptr ? hostFailure->message() : "The upload to " + hostName + " failed");
  }
  std::vector<std::string> urls;
  for (const HostedMedia& copy : placed) urls.push_back(copy.url);
  return photoToolPlan(variant, f, hosts, urls, hostName);
}

}  // namespace tolvara
