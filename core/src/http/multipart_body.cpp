#include "http/multipart_body.h"

#include "http/media_type.h"
#include "util/secure_random.h"

namespace tolvara {
namespace {

// Quoted header values as browsers write them: a line break or a quote cannot end the value.
std::string quotedValue(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

std::string randomBoundary() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string boundary = "tolvara-boundary-";
  for (int i = 0; i < 32; ++i) boundary.push_back(kAlphabet[secureRandomBelow(kAlphabet.size())]);
  return boundary;
}

}  // namespace

std::int64_t HttpFilePart::contentSize() const {
  if (file) {
    const auto rest = static_cast<std::int64_t>(std::filesystem::file_size(*file)) - fileOffset;
    return fileLength ? *fileLength : rest;
  }
  return static_cast<std::int64_t>(bytes.size());
}

MultipartBody MultipartBody::build(const QueryParameters& fields,
                                   const std::vector<HttpFilePart>& files) {
  const std::string boundary = randomBoundary();
  RequestBody body;
  std::string text;
  for (const auto& [name, value] : fields) {
    text += "--" + boundary + "\r\n";
    text += "Content-Disposition: form-data; name=" + quotedValue(name) + "\r\n\r\n";
    text += value + "\r\n";
  }
  for (const auto& file : files) {
    const auto type = MediaType::parse(file.contentType);
    text += "--" + boundary + "\r\n";
    text += "Content-Disposition: form-data; name=" + quotedValue(file.field) +
            "; filename=" + quotedValue(file.filename) + "\r\n";
    text += "Content-Type: " + (type ? type->toString() : "application/octet-stream") + "\r\n\r\n";
    if (file.file) {
      body.append(std::move(text));
      text.clear();
      body.appendFile(
          FileRange{.path = *file.file, .offset = file.fileOffset, .length = file.fileLength});
    } else {
      text += file.bytes;
    }
    text += "\r\n";
  }
  text += "--" + boundary + "--\r\n";
  body.append(std::move(text));
  return {"multipart/form-data; boundary=" + boundary, std::move(body)};
}

}  // namespace tolvara
