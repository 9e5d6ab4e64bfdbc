// The PDF backend on poppler's core library: a text output device that also records where the
// page's pictures and drawings are and which marked content they belong to, and Splash for
// rendering the regions that become figures.
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <StructElement.h>
#include <StructTreeRoot.h>
#include <TextOutputDev.h>
#include <UTF.h>
#include <XRef.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

#include <QBuffer>
#include <QImage>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

#include "documents/pdf_figures.h"
#include "documents/pdf_reader.h"
#include "util/cancellation_signal.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// What one page may cost. A page that takes longer (a drawing of millions of paths, a deep tree
// of forms) keeps what was read of it by then; a figure render gets the rest of the budget.
constexpr auto pageBudget = std::chrono::seconds(8);
// Objects recorded from one page, and figures rendered from one page; a real page has dozens.
constexpr std::size_t maxObjectsPerPage = 5000;
constexpr std::size_t maxFiguresPerPage = 32;
constexpr std::size_t maxCharactersPerPage = 20000;
// Structure elements visited for the figures' descriptions, and how deep.
constexpr int maxStructureDepth = 64;
constexpr std::size_t maxStructureElements = 200000;

// Poppler's documents are not thread-safe, so every call goes through this one thread, in order.
QThreadPool& pdfThread() {
  static QThreadPool pool;
  static const bool configured = [] {
    pool.setMaxThreadCount(1);
    // Poppler walks nested forms and patterns recursively.
    pool.setStackSize(64u * 1024 * 1024);
    return true;
  }();
  (void)configured;
  return pool;
}

template <typename F>
auto onPdfThread(F&& work) {
  using Result = std::invoke_result_t<F&>;
  std::packaged_task<Result()> task(std::forward<F>(work));
  std::future<Result> result = task.get_future();
  pdfThread().start([&task] { task(); });
  return result.get();
}

void ignorePopplerMessage(ErrorCategory, Goffset, const char*) {}

void ensurePopplerReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Damaged files make poppler talk a lot; the reader reports what matters itself.
    setErrorCallback(ignorePopplerMessage);
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
  });
}

struct PageDeadline {
  std::chrono::steady_clock::time_point until;
  const CancellationSignal* cancel = nullptr;
  // Characters the text device has collected: a page stops well past what is kept of it, as
  // the device holds every one until the page ends.
  const std::size_t* characters = nullptr;
};

bool pageOverdue(void* data) {
  const auto* deadline = static_cast<const PageDeadline*>(data);
  return std::chrono::steady_clock::now() > deadline->until ||
         (deadline->cancel && deadline->cancel->isCancelled()) ||
         (deadline->characters && *deadline->characters > 2 * maxCharactersPerPage);
}

std::string pdfTextToUtf8(const GooString* text) {
  if (!text) return {};
  Unicode* codes = nullptr;
  const int length = TextStringToUCS4(text->toStr(), &codes);
  std::string out;
  for (int i = 0; i < length; ++i) {
    const Unicode c = codes[i];
    appendUtf8(out,
               c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? static_cast<char32_t>(c) : U'\uFFFD');
  }
  gfree(codes);
  return out;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

bool containsWord(const std::string& lowerName, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* word) { return lowerName.find(word) != std::string::npos; });
}

// FontWeight, else StemV, else the font's name, else normal.
int fontWeight(const GfxFont& font, XRef* xref) {
  if (font.getWeight() != GfxFont::WeightNotDefined)
    return 100 * static_cast<int>(font.getWeight());
  if (xref && font.getID()->num >= 0) {
    Object dict = xref->fetch(*font.getID());
    if (dict.isDict()) {
      Object descriptor = dict.dictLookup("FontDescriptor");
      if (!descriptor.isDict()) {
        Object descendants = dict.dictLookup("DescendantFonts");
        if (descendants.isArray() && descendants.arrayGetLength() > 0) {
          Object first = descendants.arrayGet(0);
          if (first.isDict()) descriptor = first.dictLookup("FontDescriptor");
        }
      }
      if (descriptor.isDict()) {
        Object stem = descriptor.dictLookup("StemV");
        // Regular text faces have stems of 70 to 90 units, bold ones from about 120.
        if (stem.isNum()) return stem.getNum() >= 120 ? 700 : 400;
      }
    }
  }
  if (font.getName()) {
    std::string name = *font.getName();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (containsWord(name, {"black", "heavy"})) return 900;
    if (containsWord(name, {"semibold", "demibold", "demi"})) return 600;
    if (containsWord(name, {"bold"})) return 700;
    if (containsWord(name, {"medium"})) return 500;
    if (containsWord(name, {"light", "thin"})) return 300;
  }
  return 400;
}

PdfBox boxOfPoints(const std::vector<std::pair<double, double>>& points) {
  PdfBox box{points.front().first, points.front().second, points.front().first,
             points.front().second};
  for (const auto& [x, y] : points) {
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
  }
  return box;
}

bool finite(const PdfBox& box) {
  return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
         std::isfinite(box.bottom);
}

// Characters through poppler's text device (boxes in display space, since the device is
// upside-down at 72 dpi and the page's rotation is in its matrix), plus the page's picture and
// drawing boxes and the marked content around each picture.
class PageCollector final : public TextOutputDev {
 public:
  PageCollector() : TextOutputDev(nullptr, nullptr, false, 0, true, false) {}

  struct FontFacts {
    Ref id;
    int weight;
    bool noUnicodeMap;
  };

  bool needNonText() override { return true; }
  bool useTilingPatternFill() override { return true; }
  bool useShadedFills(int) override { return true; }

  void startPage(int pageNum, GfxState* state, XRef* xref) override {
    xref_ = xref;
    TextOutputDev::startPage(pageNum, state, xref);
  }

  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                double originY, CharCode c, int nBytes, const Unicode* u, int uLen) override {
    ++characters_;
    TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, c, nBytes, u, uLen);
  }
  const std::size_t* characters() const { return &characters_; }

  void updateFont(GfxState* state) override {
    TextOutputDev::updateFont(state);
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (!font) return;
    const Ref id = *font->getID();
    if (std::any_of(fonts_.begin(), fonts_.end(), [&](const auto& f) { return f.id == id; })) {
      return;
    }
    // Composite fonts without a ToUnicode map give glyph numbers, not characters.
    fonts_.push_back(
        {id, fontWeight(*font, xref_), font->isCIDFont() && !font->hasToUnicodeCMap()});
  }

  void beginMarkedContent(const char* name, Dict* properties) override {
    int id = -1;
    if (properties) {
      const Object mcid = properties->lookup("MCID");
      if (mcid.isInt()) id = mcid.getInt();
    }
    markedContent_.push_back(id);
    TextOutputDev::beginMarkedContent(name, properties);
  }
  void endMarkedContent(GfxState* state) override {
    if (!markedContent_.empty()) markedContent_.pop_back();
    TextOutputDev::endMarkedContent(state);
  }

  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                     bool interpolate, bool inlineImg) override {
    addPicture(state);
    TextOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
  }
  // The masked kinds of picture arrive here through the output device's defaults.
  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                 GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                 bool inlineImg) override {
    addPicture(state);
    TextOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors,
                             inlineImg);
  }

  void stroke(GfxState* state) override {
    addPath(state);
    TextOutputDev::stroke(state);
  }
  void fill(GfxState* state) override {
    addPath(state);
    TextOutputDev::fill(state);
  }
  void eoFill(GfxState* state) override {
    addPath(state);
    TextOutputDev::eoFill(state);
  }

  // Shadings and patterns count as one drawing over the area they fill, and are not drawn
  // out piece by piece.
  bool tilingPatternFill(GfxState* state, Gfx*, Catalog*, GfxTilingPattern*, const double*, int,
                         int, int, int, double, double) override {
    return addClipArea(state);
  }
  bool functionShadedFill(GfxState* state, GfxFunctionShading*) override {
    return addClipArea(state);
  }
  bool axialShadedFill(GfxState* state, GfxAxialShading*, double, double) override {
    return addClipArea(state);
  }
  bool radialShadedFill(GfxState* state, GfxRadialShading*, double, double) override {
    return addClipArea(state);
  }
  bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading*) override {
    return addClipArea(state);
  }
  bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading*) override {
    return addClipArea(state);
  }

  const std::vector<PdfPictureObject>& pictures() const { return pictures_; }
  const std::vector<PdfBox>& drawings() const { return drawings_; }

  const FontFacts* factsOf(const TextFontInfo* info) const {
    if (!info) return nullptr;
    for (const FontFacts& facts : fonts_) {
      if (info->matches(&facts.id)) return &facts;
    }
    return nullptr;
  }

 private:
  void addPicture(const GfxState* state) {
    if (pictures_.size() >= maxObjectsPerPage) return;
    std::vector<std::pair<double, double>> corners(4);
    state->transform(0, 0, &corners[0].first, &corners[0].second);
    state->transform(1, 0, &corners[1].first, &corners[1].second);
    state->transform(0, 1, &corners[2].first, &corners[2].second);
    state->transform(1, 1, &corners[3].first, &corners[3].second);
    const PdfBox box = boxOfPoints(corners);
    if (!finite(box)) return;
    int id = -1;
    for (auto it = markedContent_.rbegin(); it != markedContent_.rend() && id < 0; ++it) id = *it;
    pictures_.push_back({box, id});
  }

  void addPath(const GfxState* state) {
    if (drawings_.size() >= maxObjectsPerPage) return;
    const GfxPath* path = state->getPath();
    if (!path) return;
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
      const GfxSubpath* subpath = path->getSubpath(i);
      for (int j = 0; j < subpath->getNumPoints(); ++j) {
        double x = 0;
        double y = 0;
        state->transform(subpath->getX(j), subpath->getY(j), &x, &y);
        points.emplace_back(x, y);
      }
    }
    if (points.empty()) return;
    const PdfBox box = boxOfPoints(points);
    if (finite(box)) drawings_.push_back(box);
  }

  bool addClipArea(const GfxState* state) {
    if (drawings_.size() < maxObjectsPerPage) {
      PdfBox box;
      state->getClipBBox(&box.left, &box.top, &box.right, &box.bottom);
      if (finite(box)) drawings_.push_back(box);
    }
    return true;
  }

  XRef* xref_ = nullptr;
  std::size_t characters_ = 0;
  std::vector<FontFacts> fonts_;
  std::vector<int> markedContent_;
  std::vector<PdfPictureObject> pictures_;
  std::vector<PdfBox> drawings_;
};

bool isDroppedWhiteSpace(Unicode u) {
  return u <= 0x20 || u == 0xA0 || (u >= 0x2000 && u <= 0x200B) || u == 0x3000 || u == 0xFEFF;
}

std::vector<double> pageCharacters(PageCollector& collector) {
  std::vector<double> characters;
  const std::unique_ptr<TextWordList> words = collector.makeWordList();
  if (!words) return characters;
  bool whiteSpace = false;
  const TextWord* previous = nullptr;
  for (int w = 0; w < words->getLength(); ++w) {
    const TextWord* word = words->get(w);
    if (previous) {
      // The text between two words is white space when characters were skipped between them
      // (a space in the content), or when the next word starts a new line.
      double pxMin = 0, pyMin = 0, pxMax = 0, pyMax = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
      previous->getBBox(&pxMin, &pyMin, &pxMax, &pyMax);
      word->getBBox(&xMin, &yMin, &xMax, &yMax);
      const bool skipped = word->getCharPos() > previous->getCharPos() + previous->getCharLen();
      const bool newLine = word->getRotation() != previous->getRotation() ||
                           std::abs(word->getBaseline() - previous->getBaseline()) >
                               0.5 * std::max(word->getFontSize(), 1.0);
      if (skipped || newLine || previous->getSpaceAfter()) whiteSpace = true;
    }
    previous = word;
    for (int i = 0; i < word->getLength(); ++i) {
      if (characters.size() >= maxCharactersPerPage * pdfCharStride) return characters;
      Unicode u = *word->getChar(i);
      if (u == 2 || u == 0xAD || u == 0xFFFE) u = 0x2D;
      if (isDroppedWhiteSpace(u)) {
        whiteSpace = true;
        continue;
      }
      double left = 0, top = 0, right = 0, bottom = 0;
      word->getCharBBox(i, &left, &top, &right, &bottom);
      const PdfBox box{std::min(left, right), std::min(top, bottom), std::max(left, right),
                       std::max(top, bottom)};
      if (!finite(box)) continue;
      const PageCollector::FontFacts* facts = collector.factsOf(word->getFontInfo(i));
      int flags = whiteSpace ? pdfCharSpaceBefore : 0;
      if (facts && facts->noUnicodeMap) flags |= pdfCharNoUnicodeMap;
      characters.insert(
          characters.end(),
          {static_cast<double>(u), box.left, box.top, box.right, box.bottom, word->getFontSize(),
           static_cast<double>(facts ? facts->weight : 400), static_cast<double>(flags)});
      whiteSpace = false;
    }
  }
  return characters;
}

// Figure descriptions by page (object number and generation) and marked-content id.
using AltTexts = std::map<std::pair<int, int>, std::map<int, std::string>>;

void collectAltTexts(const StructElement* element, int depth, std::size_t& visited,
                     AltTexts& alts) {
  if (!element || depth > maxStructureDepth || element->isContent()) return;
  if (++visited > maxStructureElements) return;
  if (element->getType() == StructElement::Figure) {
    const std::string alt = trimmed(pdfTextToUtf8(element->getAltText()));
    if (!alt.empty()) {
      for (unsigned i = 0; i < element->getNumChildren(); ++i) {
        const StructElement* child = element->getChild(static_cast<int>(i));
        if (!child || child->getType() != StructElement::MCID || child->getMCID() < 0) continue;
        Ref page = Ref::INVALID();
        child->getPageRef(page);
        alts[{page.num, page.gen}][child->getMCID()] = alt;
      }
    }
  }
  for (unsigned i = 0; i < element->getNumChildren(); ++i) {
    collectAltTexts(element->getChild(static_cast<int>(i)), depth + 1, visited, alts);
  }
}

AltTexts altTextsOf(PDFDoc& doc) {
  AltTexts alts;
  const StructTreeRoot* root = doc.getStructTreeRoot();
  if (!root) return alts;
  std::size_t visited = 0;
  for (unsigned i = 0; i < root->getNumChildren(); ++i) {
    collectAltTexts(root->getChild(static_cast<int>(i)), 0, visited, alts);
  }
  return alts;
}

std::optional<PdfFigure> renderFigure(Page& page, SplashOutputDev& splash,
                                      const PdfFigureCandidate& candidate, PageDeadline& deadline) {
  const std::optional<PdfRenderSize> size = pdfRenderSize(candidate.box);
  if (!size || pageOverdue(&deadline)) return std::nullopt;
  const double dpi = 72 * size->scale;
  page.displaySlice(&splash, dpi, dpi, 0, false, true,
                    static_cast<int>(std::round(candidate.box.left * size->scale)),
                    static_cast<int>(std::round(candidate.box.top * size->scale)), size->width,
                    size->height, false, pageOverdue, &deadline);
  SplashBitmap* bitmap = splash.getBitmap();
  if (!bitmap || bitmap->getWidth() != size->width || bitmap->getHeight() != size->height ||
      !bitmap->getDataPtr()) {
    return std::nullopt;
  }
  const QImage pixels(bitmap->getDataPtr(), size->width, size->height, bitmap->getRowSize(),
                      QImage::Format_RGB888);
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  if (!pixels.save(&buffer, candidate.raster ? "JPEG" : "PNG", candidate.raster ? 90 : -1)) {
    return std::nullopt;
  }
  PdfFigure figure;
  figure.left = candidate.box.left;
  figure.top = candidate.box.top;
  figure.right = candidate.box.right;
  figure.bottom = candidate.box.bottom;
  figure.bytes = std::move(encoded);
  figure.mimeType = candidate.raster ? "image/jpeg" : "image/png";
  figure.fingerprint =
      pdfFigureFingerprint(bitmap->getDataPtr(), size->width, size->height, bitmap->getRowSize());
  figure.alt = candidate.alt;
  return figure;
}

struct OpenDocument {
  // The file's bytes, which poppler keeps reading while the document is open. Implicitly shared
  // with the caller's array, so a large file is not duplicated; a later write detaches a copy.
  QByteArray bytes;
  std::unique_ptr<PDFDoc> pdf;
  AltTexts alts;
  std::unique_ptr<SplashOutputDev> splash;
};

PdfPageContent readPageContent(OpenDocument& document, int index,
                               const CancellationSignal* cancel) {
  PdfPageContent content;
  content.index = index;
  Page* page = document.pdf->getPage(index + 1);
  if (!page || !page->isOk()) return content;
  const int rotate = ((page->getRotate() % 360) + 360) % 360;
  double width = page->getCropWidth();
  double height = page->getCropHeight();
  if (rotate == 90 || rotate == 270) std::swap(width, height);
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
    return content;
  }
  content.width = width;
  content.height = height;

  PageDeadline deadline{std::chrono::steady_clock::now() + pageBudget, cancel};
  PageCollector collector;
  deadline.characters = collector.characters();
  page->display(&collector, 72, 72, 0, false, true, false, pageOverdue, &deadline);
  content.characters = pageCharacters(collector);
  content.largestImageShare = pdfLargestImageShare(collector.pictures(), width, height);

  static const std::map<int, std::string> none;
  const auto alts = document.alts.find({page->getRef().num, page->getRef().gen});
  const auto unplaced = document.alts.find({Ref::INVALID().num, Ref::INVALID().gen});
  std::map<int, std::string> altByMcid = unplaced != document.alts.end() ? unplaced->second : none;
  if (alts != document.alts.end()) {
    for (const auto& [id, alt] : alts->second) altByMcid[id] = alt;
  }
  std::vector<PdfFigureCandidate> candidates = pdfFigureCandidates(
      collector.pictures(), collector.drawings(), width, height, content.characters, altByMcid);
  if (candidates.size() > maxFiguresPerPage) candidates.resize(maxFiguresPerPage);
  if (!candidates.empty() && !document.splash) {
    SplashColor white = {255, 255, 255};
    document.splash = std::make_unique<SplashOutputDev>(splashModeRGB8, 4, false, white);
    document.splash->startDoc(document.pdf.get());
  }
  // Counting characters ends with the text; rendering has only the time budget.
  deadline.characters = nullptr;
  std::int64_t figureBytes = 0;
  for (const PdfFigureCandidate& candidate : candidates) {
    if (figureBytes >= pdfMaxFigureBytesPerPage) {
      content.figuresCut = true;
      break;
    }
    if (auto figure = renderFigure(*page, *document.splash, candidate, deadline)) {
      figureBytes += figure->bytes.size();
      content.figures.push_back(std::move(*figure));
    }
  }
  return content;
}

class PopplerPdfBackend final : public PdfBackend {
 public:
  ~PopplerPdfBackend() override {
    if (document_) close();
  }

  PdfOpenResult open(const QByteArray& bytes) override {
    return onPdfThread([&]() -> PdfOpenResult {
      ensurePopplerReady();
      auto document = std::make_unique<OpenDocument>();
      document->bytes = bytes;
      auto* stream =
          new MemStream(document->bytes.constData(), 0, document->bytes.size(), Object(objNull));
      document->pdf = std::make_unique<PDFDoc>(stream);
      if (!document->pdf->isOk()) {
        return {
            document->pdf->getErrorCode() == errEncrypted ? pdfPasswordMessage : pdfDamagedMessage,
            0};
      }
      document->alts = altTextsOf(*document->pdf);
      const int pages = std::max(0, document->pdf->getNumPages());
      document_ = std::move(document);
      return {std::nullopt, pages};
    });
  }

  PdfPageContent readPage(int index, const CancellationSignal* cancel) override {
    return onPdfThread([&] {
      if (!document_) {
        PdfPageContent empty;
        empty.index = index;
        return empty;
      }
      return readPageContent(*document_, index, cancel);
    });
  }

  void close() override {
    onPdfThread([&] { document_.reset(); });
  }

 private:
  std::unique_ptr<OpenDocument> document_;  // touched only on the PDF thread
};

}  // namespace
}  // namespace tolvara

// The backend the reader process serves (and the fuzzer drives): a new one the caller owns.
extern "C" tolvara::PdfBackend* tolvaraNewPdfBackend(int interfaceVersion) {
  if (interfaceVersion != tolvara::kPdfBackendInterface) return nullptr;
  return new tolvara::PopplerPdfBackend();
}
