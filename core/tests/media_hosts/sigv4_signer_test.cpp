#include "media_hosts/sigv4_signer.h"

#include <gtest/gtest.h>

#include "support/scoped_time_zone.h"
#include "util/timestamp.h"

namespace tolvara {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// The credentials and moment of the Signature Version 4 examples in Amazon's S3 documentation
// ("Examples: signature calculations", header and query-string authentication).
const SigV4Signer kExampleSigner("AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
                                 "us-east-1");
const Timestamp kExampleTime = *parseTimestamp("2013-05-24T00:00:00Z");

Url url(const std::string& text) {
  return *Url::parse(text);
}

struct PublishedExample {
  std::string name;
  std::string method;
  std::string address;
  std::map<std::string, std::string> headers;
  std::string payloadHash;
  std::string expectedAuthorization;
};

void PrintTo(const PublishedExample& example, std::ostream* out) {
  *out << example.name;
}

class SigV4PublishedExamples : public ::testing::TestWithParam<PublishedExample> {};

TEST_P(SigV4PublishedExamples, SignsAsAmazonDocuments) {
  const auto& example = GetParam();
  const auto signature = kExampleSigner.sign(example.method, kExampleTime, url(example.address),
                                             example.headers, example.payloadHash);
  EXPECT_EQ(signature.headers.at("Authorization"), example.expectedAuthorization);
  EXPECT_EQ(signature.headers.at("x-amz-date"), "20130524T000000Z");
  EXPECT_EQ(signature.headers.at("x-amz-content-sha256"), example.payloadHash);
  EXPECT_EQ(signature.headers.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    S3Documentation, SigV4PublishedExamples,
    ::testing::Values(
        PublishedExample{
            "GetObject",
            "GET",
            "https://examplebucket.s3.amazonaws.com/test.txt",
            {{"Range", "bytes=0-9"}},
            std::string(kEmptyPayloadHash),
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
            "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
            "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        PublishedExample{
            "PutObject",
            "PUT",
            "https://examplebucket.s3.amazonaws.com/test$file.text",
            {{"Date", "Fri, 24 May 2013 00:00:00 GMT"},
             {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
            sha256Hex("Welcome to Amazon S3."),
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
            "SignedHeaders=date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class,"
            "Signature=98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        PublishedExample{
            "GetBucketLifecycle",
            "GET",
            "https://examplebucket.s3.amazonaws.com/?lifecycle",
            {},
            std::string(kEmptyPayloadHash),
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
            "SignedHeaders=host;x-amz-content-sha256;x-amz-date,"
            "Signature=fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        PublishedExample{
            "ListObjects",
            "GET",
            "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J",
            {},
            std::string(kEmptyPayloadHash),
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
            "SignedHeaders=host;x-amz-content-sha256;x-amz-date,"
            "Signature=34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"}),
    [](const auto& info) { return info.param.name; });

TEST(SigV4Signer, PresignsTheDocumentedLink) {
  EXPECT_EQ(kExampleSigner.presign(hours(24), kExampleTime,
                                   url("https://examplebucket.s3.amazonaws.com/test.txt")),
            "https://examplebucket.s3.amazonaws.com/test.txt"
            "?X-Amz-Algorithm=AWS4-HMAC-SHA256"
            "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
            "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
            "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(SigV4Signer, PresignKeepsTheSignatureLastAndTheNamedPort) {
  const std::string link = kExampleSigner.presign(
      seconds(300) + std::chrono::duration_cast<seconds>(std::chrono::milliseconds(900)),
      kExampleTime, url("http://127.0.0.1:9000/bucket/a%20b.jpg?zeta=1"));
  EXPECT_EQ(link.rfind("http://127.0.0.1:9000/bucket/a%20b.jpg?X-Amz-Algorithm=", 0), 0u) << link;
  EXPECT_NE(link.find("&X-Amz-Expires=300&"), std::string::npos);
  EXPECT_NE(link.find("&zeta=1&X-Amz-Signature="), std::string::npos);
  EXPECT_EQ(link.find("X-Amz-Signature="), link.rfind('&') + 1);
}

TEST(SigV4Signer, UriEncodeEncodesEveryReservedByte) {
  EXPECT_EQ(SigV4Signer::uriEncode("a b/\xC3\xBC~"), "a%20b%2F%C3%BC~");
  EXPECT_EQ(SigV4Signer::uriEncode("A-Z_a.z~09+*"), "A-Z_a.z~09%2B%2A");
}

TEST(SigV4Signer, CanonicalUriDoesNotEncodeTwice) {
  struct Case {
    std::string address;
    std::string expected;
  };
  for (const auto& [address, expected] : std::vector<Case>{
           {"https://h/folder/file%20name.jpg", "/folder/file%20name.jpg"},
           {"https://h/test$file.text", "/test%24file.text"},
           {"https://h", "/"},
           {"https://h/", "/"},
           {"https://h/bad%zzescape/%4", "/bad%25zzescape/%254"},
           {"https://h/a%zz%41/%41", "/a%25zz%2541/A"},
           {"https://h/a//b/", "/a//b/"},
       }) {
    EXPECT_EQ(SigV4Signer::canonicalUri(url(address)), expected) << address;
  }
}

TEST(SigV4Signer, CanonicalQuerySortsByNameThenValue) {
  EXPECT_EQ(SigV4Signer::canonicalQuery({{"b", {"2"}}, {"a", {"2", "1"}}}), "a=1&a=2&b=2");
  EXPECT_EQ(SigV4Signer::canonicalQuery({{"empty", {}}, {"x y", {"1/2"}}}), "empty=&x%20y=1%2F2");
  EXPECT_EQ(SigV4Signer::canonicalQuery({}), "");
}

TEST(SigV4Signer, FormatsTheTimeInUtc) {
  EXPECT_EQ(SigV4Signer::formatAmzDate(*parseTimestamp("2024-03-05T04:06:07.999Z")),
            "20240305T040607Z");
  // A local time (Berlin: UTC+1 in March) is converted first.
  const testing::ScopedTimeZone zone("Europe/Berlin");
  EXPECT_EQ(SigV4Signer::formatAmzDate(*parseTimestamp("2024-03-05T05:06:07")), "20240305T040607Z");
}

TEST(SigV4Signer, HostHeaderNamesOnlyPortsThatAreNotTheDefault) {
  EXPECT_EQ(SigV4Signer::hostHeader(url("https://s3.example.com:443/x")), "s3.example.com");
  EXPECT_EQ(SigV4Signer::hostHeader(url("http://minio.local:80/x")), "minio.local");
  EXPECT_EQ(SigV4Signer::hostHeader(url("https://minio.local:9000/x")), "minio.local:9000");
  EXPECT_EQ(SigV4Signer::hostHeader(url("http://minio.local:443/x")), "minio.local:443");
}

TEST(SigV4Signer, AGivenHostHeaderIsSignedInsteadOfTheUris) {
  const auto withUriHost = kExampleSigner.sign("GET", kExampleTime, url("https://a.example/x"));
  const auto withGivenHost =
      kExampleSigner.sign("GET", kExampleTime, url("https://a.example/x"), {{"Host", "b.example"}});
  EXPECT_NE(withUriHost.headers.at("Authorization"), withGivenHost.headers.at("Authorization"));
  const auto sameAsGiven =
      kExampleSigner.sign("get", kExampleTime, url("https://b.example/x"), {{"Host", "b.example"}});
  EXPECT_EQ(sameAsGiven.headers.at("Authorization"), withGivenHost.headers.at("Authorization"));
}

TEST(SigV4Signer, Sha256HexOfNothingIsTheEmptyPayloadHash) {
  EXPECT_EQ(sha256Hex(""), kEmptyPayloadHash);
}

}  // namespace
}  // namespace tolvara
