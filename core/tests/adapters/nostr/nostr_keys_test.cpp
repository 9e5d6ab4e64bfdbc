#include "adapters/nostr/nostr_keys.h"

#include <gtest/gtest.h>

#include "adapters/nostr/nip19.h"
#include "adapters/nostr/nostr_event.h"
#include "util/ascii.h"

namespace tolvara {
namespace {

Bytes32 bytes32(const std::string& hex) {
  const auto bytes = hexDecode(hex);
  Bytes32 out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// Vectors 0 to 3 of the BIP-340 test vectors: secret key, public key, aux, message, signature.
struct Bip340Vector {
  std::string secret, publicKey, aux, message, signature;
};

const std::vector<Bip340Vector> kBip340 = {
    {"0000000000000000000000000000000000000000000000000000000000000003",
     "F9308A019258C31049344F85F89D5229B531C845836F99B08601F113BCE036F9",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "E907831F80848D1069A5371B402410364BDF1C5F8307B0084C55F1CE2DCA8215"
     "25F66A4A85EA8B71E482A74F382D2CE5EBEEE8FDB2172F477DF4900D310536C0"},
    {"B7E151628AED2A6ABF7158809CF4F3C762E7160F38B4DA56A784D9045190CFEF",
     "DFF1D77F2A671C5F36183726DB2341BE58FEAE1DA2DECED843240F7B502BA659",
     "0000000000000000000000000000000000000000000000000000000000000001",
     "243F6A8885A308D313198A2E03707344A4093822299F31D0082EFA98EC4E6C89",
     "6896BD60EEAE296DB48A229FF71DFE071BDE413E6D43F917DC8DCF8C78DE3341"
     "8906D11AC976ABCCB20B091292BFF4EA897EFCB639EA871CFA95F6DE339E4B0A"},
};

TEST(NostrKeysTest, SignaturesMatchTheBip340Vectors) {
  for (const auto& v : kBip340) {
    EXPECT_EQ(bip340PublicKey(bytes32(v.secret)), asciiLower(v.publicKey));
    EXPECT_EQ(bip340Sign(bytes32(v.secret), bytes32(v.message), bytes32(v.aux)),
              asciiLower(v.signature));
    EXPECT_TRUE(bip340Verify(v.publicKey, v.message, v.signature));
    std::string forged = asciiLower(v.signature);
    forged[10] = forged[10] == '0' ? '1' : '0';
    EXPECT_FALSE(bip340Verify(v.publicKey, v.message, forged));
  }
}

TEST(NostrKeysTest, Nip19TextsOfThePublishedExamples) {
  EXPECT_EQ(
      Nip19::encode("npub", "7e7e9c42a91bfef19fa929e5fda1b72e0ebc1a4c1141673e2794234d86addf4e"),
      "npub10elfcs4fr0l0r8af98jlmgdh9c8tcxjvz9qkw038js35mp4dma8qzvjptg");
  EXPECT_EQ(Nip19::decode("nsec1vl029mgpspedva04g90vltkh6fvh240zqtv9k0t9af8935ke9laqsnlfe5"),
            std::make_pair(
                std::string("67dea2ed018072d675f5415ecfaed7d2597555e202d85b3d65ea4e58d2d92ffa"),
                std::string("nsec")));
  const auto keys =
      NostrKeys::parse(" nsec1vl029mgpspedva04g90vltkh6fvh240zqtv9k0t9af8935ke9laqsnlfe5\n");
  EXPECT_EQ(keys.privateKeyHex, "67dea2ed018072d675f5415ecfaed7d2597555e202d85b3d65ea4e58d2d92ffa");
  EXPECT_EQ(Nip19::decode(keys.npub()), std::make_pair(keys.publicKeyHex, std::string("npub")));
}

TEST(NostrKeysTest, PastedKeysAreReadOrRefusedWithAReason) {
  const std::string n = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141";
  const std::string belowN = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140";
  const std::string npub = "NPUB10ELFCS4FR0L0R8AF98JLMGDH9C8TCXJVZ9QKW038JS35MP4DMA8QZVJPTG";
  std::string badChecksum = "nsec1vl029mgpspedva04g90vltkh6fvh240zqtv9k0t9af8935ke9laqsnlfe6";
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"  \n", "Paste your private key (nsec1... or 64 hex characters)."},
      {npub,
       "That is your public key (npub). TOLVARA needs the private key, which starts with "
       "\"nsec1\"."},
      {"bunker://abc",
       "Remote signers (NIP-46 bunker links) are not supported yet. Paste an nsec "
       "private key instead."},
      {"abc", "The private key must start with \"nsec1\" or be exactly 64 hex characters."},
      {std::string(64, '0'), "This is not a valid secp256k1 private key."},
      {n, "This is not a valid secp256k1 private key."},
      {badChecksum, "Not a valid bech32 key (invalid checksum)."},
      {"nsec1" + std::string(90, 'q'), "Not a valid bech32 key (longer than 90 characters)."},
  };
  for (const auto& [input, message] : refused) {
    try {
      (void)NostrKeys::parse(input);
      ADD_FAILURE() << "accepted " << input;
    } catch (const NostrFormatError& error) {
      EXPECT_EQ(std::string(error.what()), message) << input;
      EXPECT_EQ(std::string(error.what()).find(input.empty() ? "\x01" : input), std::string::npos)
          << "the key went into the message";
    }
  }
  EXPECT_EQ(NostrKeys::parse(belowN).privateKeyHex, asciiLower(belowN));
  EXPECT_EQ(NostrKeys::parse(kBip340[1].secret).publicKeyHex, asciiLower(kBip340[1].publicKey));
  EXPECT_THROW((void)Nip19::encode("npub", "abcd"), NostrFormatError);
  EXPECT_THROW((void)hexDecode("abc"), NostrFormatError);
}

TEST(NostrEventTest, SerialisesWithExactlyTheSevenEscapes) {
  const std::string pubkey = asciiLower(kBip340[1].publicKey);
  const NostrTags tags{{"t", "nostr"}, {"e", "abc", "", "root"}};
  const std::string content = "Hello \"world\"\n\ttab \xC3\xBCn\xC3\xAF \\ end";
  // Ids worked out with another JSON writer and SHA-256.
  EXPECT_EQ(nostrEventId(content, 1700000000, 1, pubkey, tags),
            "461abd7060d1e2db948297e05ccc96a0c30769b6f26485362049b1300d22553c");
  EXPECT_EQ(nostrEventId("", 1700000000, 1, pubkey, {}),
            "4830ab9d6b1b4326ee6f5896a7c376698f76f1e4c29d5f4a63689cf972da8a89");
  EXPECT_EQ(nip01Serialize("a\x01"
                           "b\xE2\x80\xA8"
                           "c\b\f\r/",
                           1, 1, "p", {}),
            "[0,\"p\",1,1,[],\"a\x01"
            "b\xE2\x80\xA8"
            "c\\b\\f\\r/\"]");
}

TEST(NostrEventTest, SignedEventsVerifyAndComeBackFromJson) {
  const auto keys = NostrKeys::parse(kBip340[1].secret);
  const NostrEvent a = keys.sign("note", 1700000000, kNostrTextNote, {{"t", "tolvara"}});
  const NostrEvent b = keys.sign("note", 1700000000, kNostrTextNote, {{"t", "tolvara"}});
  EXPECT_EQ(a.id, b.id);
  EXPECT_NE(a.sig, b.sig);  // fresh auxiliary bytes
  EXPECT_TRUE(verifyNostrEvent(a));
  EXPECT_TRUE(verifyNostrEvent(b));
  std::vector<std::string> keysInOrder;
  const Json written = a.toJson();
  for (const auto& [key, value] : written.items()) keysInOrder.push_back(key);
  EXPECT_EQ(keysInOrder, (std::vector<std::string>{"id", "pubkey", "created_at", "kind", "tags",
                                                   "content", "sig"}));
  EXPECT_EQ(NostrEvent::fromJson(a.toJson()), a);

  Json upper = a.toJson();
  upper["id"] = asciiUpper(a.id);
  EXPECT_EQ(NostrEvent::fromJson(upper)->id, a.id);
  Json changed = a.toJson();
  changed["content"] = "other";
  EXPECT_EQ(NostrEvent::fromJson(changed), std::nullopt);
  Json textTime = a.toJson();
  textTime["created_at"] = "1700000000";
  EXPECT_EQ(NostrEvent::fromJson(textTime), std::nullopt);
  Json numberTag = a.toJson();
  numberTag["tags"] = Json::array({Json::array({"t", 5})});
  EXPECT_EQ(NostrEvent::fromJson(numberTag), std::nullopt);
  NostrEvent forged = a;
  forged.sig = b.sig.substr(0, 64) + a.sig.substr(64);
  EXPECT_FALSE(verifyNostrEvent(forged));
}

}  // namespace
}  // namespace tolvara
