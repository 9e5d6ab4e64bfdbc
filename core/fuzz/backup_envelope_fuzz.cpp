// Backup and sync files from other devices, down to the import of their payload. The first
// byte picks the layer the rest is: 0, a whole file handed to BackupCipher::open; 1, the
// plaintext under the encryption (gzip of JSON); 2, the JSON text of the payload. Plaintexts and
// payloads are sealed here under the fixed key so that the fuzzer reaches what follows a
// correct passphrase; the key derivation is a cheap stand-in with a fixed passphrase, so runs
// measure the parsing and not Argon2id. Whatever opens is parsed as a backup payload and
// imported into empty in-memory stores: no arriving post keeps media, held targets or a path
// outside the media folder.
#include <cstdint>
#include <span>

#include "adapters/adapter_registry.h"
#include "backup/backup_cipher.h"
#include "backup/backup_envelope.h"
#include "backup/backup_exception.h"
#include "backup/backup_import.h"
#include "backup/backup_payload.h"
#include "backup/gzip.h"
#include "fuzz_check.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "storage/in_memory_secret_store.h"

namespace {

using namespace tolvara;

const std::filesystem::path kMediaFolder = "/nonexistent/tolvara/media";

BackupKey fixedKey(std::string_view /*passphrase*/, const BackupSalt& salt,
                   const BackupKdfParams& /*params*/) {
  BackupKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  for (std::size_t i = 0; i < salt.size(); ++i) key[i] ^= salt[i];
  return key;
}

void checkArriving(const Post& post) {
  FUZZ_CHECK(post.media.empty());
  FUZZ_CHECK(post.status != PostStatus::scheduled);
  for (const PostTarget& target : post.targets) {
    FUZZ_CHECK(target.status != TargetStatus::heldByPlatform);
    FUZZ_CHECK(!target.overrides.mediaIds);
  }
  for (const auto& [mediaId, tags] : post.audioDetails) {
    if (!tags.coverPath) continue;
    // Resolved as the import resolves it: a link that leads back inside the folder is fine.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(*tags.coverPath, error);
    FUZZ_CHECK(!error);
    const auto [rootEnd, inside] =
        std::mismatch(kMediaFolder.begin(), kMediaFolder.end(), path.begin(), path.end());
    FUZZ_CHECK(rootEnd == kMediaFolder.end() && inside != path.end());
  }
}

void importPayload(const Json& object) {
  BackupPayload payload;
  try {
    payload = BackupPayload::parse(object);
  } catch (const BackupException& error) {
    FUZZ_CHECK(error.kind() == BackupErrorKind::invalidContent ||
               error.kind() == BackupErrorKind::tooNew);
    return;
  }
  const AdapterRegistry registry;
  InMemoryAccountRepository accounts;
  InMemoryPostRepository posts;
  InMemorySecretStore secrets;
  ImportSelection selection;
  selection.candidates = previewImport(payload, accounts.all(), registry);
  FUZZ_CHECK(selection.candidates.size() == payload.accounts.size());
  for (const ImportCandidate& candidate : selection.candidates) {
    selection.selected.insert(candidate.backupAccount.account.id);
  }
  selection.importPosts = true;
  selection.mediaFolder = kMediaFolder;
  const ImportReport report = applyBackup(payload, selection, accounts, posts, secrets);
  FUZZ_CHECK(report.postsImported == static_cast<int>(posts.all().size()));
  for (const Post& post : posts.all()) checkArriving(post);
}

void openFile(std::span<const std::uint8_t> file) {
  BackupCipher cipher("fuzz passphrase", fixedKey);
  bool checked = false;
  try {
    (void)checkEnvelope(file);
    checked = true;
  } catch (const BackupException&) {
  }
  if (checked) FUZZ_CHECK(looksLikeBackup(file));  // no file passes without the magic
  Json object;
  try {
    object = cipher.open(file);
  } catch (const BackupException&) {
    return;
  }
  FUZZ_CHECK(checked);
  FUZZ_CHECK(object.is_object());
  importPayload(object);
}

void openPlaintext(std::span<const std::uint8_t> plaintext) {
  const BackupSalt salt{};
  const BackupKdfParams params = BackupKdfParams::sealingDefault();
  const std::vector<std::uint8_t> envelope =
      sealEnvelopePlaintext(plaintext, fixedKey("", salt, params), salt, params);
  BackupCipher cipher("fuzz passphrase", fixedKey);
  Json object;
  try {
    object = cipher.open(envelope);
  } catch (const BackupException& error) {
    FUZZ_CHECK(error.kind() == BackupErrorKind::invalidContent ||
               error.kind() == BackupErrorKind::tooLarge);
    return;
  }
  FUZZ_CHECK(object.is_object());
  // What opened seals again (under the cached key) and opens to the same object.
  FUZZ_CHECK(cipher.open(cipher.seal(object)) == object);
  importPayload(object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      openFile(rest);
      break;
    case 1:
      openPlaintext(rest);
      break;
    case 2:
      openPlaintext(
          gzipCompress(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size())));
      break;
  }
  return 0;
}
