// The key agreement and the ciphers of the encrypting mechanisms, against known answers: the
// agreement's were computed apart with arbitrary-precision integers, the ciphers' are the published
// DES (FIPS 81) and AES-256 (SP 800-38A) examples. Both the driver's routines and the scripted
// server's, which were written apart, must give them.
#include <gmock/gmock.h>

#include "platform/drda/encryption.h"
#include "platform/drda/failure.h"
#include "support/scripted_security.h"

namespace zn8::test {
namespace {

using drda::CipherKind;
using drda::KeyAgreement;
using drda::SessionCipher;

// Two digits make one byte: "4e6f" gives 0x4E and 0x6F. A last digit without a partner is dropped,
// empty input gives an empty string, and a pair that does not begin with a number makes std::stoi
// throw, which fails the test.
std::string bytes(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// The result owns its bytes, so it can be kept and compared after the buffer behind the view is
// gone.
std::string text(ByteView view) { return std::string(asText(view)); }

// The views point at string literals, which live as long as the program, so the table owns
// nothing.
struct Agreement {
  CipherKind kind;
  std::string_view privateValue, peerKey, publicKey, secret;  // hexadecimal
};

// The DES row has a private value of 16 bytes and keys of 32; the AES row has 128 and 256. The
// keys and secrets are compared as whole byte strings, so a result of another length fails too.
const Agreement agreements[] = {
    {CipherKind::Des, "0708090a0b0c0d0e0f10111213141516",
     "333b0e6b6109be886f701219bac7be09df35cbbb73288ca5c6f8fb9d8c25c766",
     "932a1969a87629ce4e1b1df622f474055cc555ee9e5dae2ff25d806856524836",
     "49e60b88eda9c6e9a748d550f8a93f37a8292cf6a1ecc5bcccc63dd9c2442d3c"},
    {CipherKind::Aes,
     "0708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132"
     "333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e"
     "5f606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f80818283848586",
     "91d0b4e3f35d301760e1e63f73753007f01be1abdbaeb36903ce2713bcaf3b5500c6f2163d9a40b7e828a36c"
     "62963cd8d701e14a8791d10fb2dc166557c255736591d238c0b5829ce6d879b75244a91497169008dd01a462"
     "14de66286c4ad05661ae85e591d438ccdcd4fd4d5131d180fd3e0711db8788961af0a3393ad33fced7d048fd"
     "d68c5a2054a34d661f620a1bea59bbe467ddcdb1a5d806e6af3e8e81ff7ab46f1c17ddd8602d502113e89b42"
     "6609fcb2ac0d592e575d22af7ee0a106b7b9c9a54d739bd76879543d7d3760662e8f9fd36828a92ea80a094b"
     "829922dd6f55d63d6a932fe42b0ab615fd04a6cabf93234f5382b87e7d808221288a7abe",
     "41e65c9f5fee8b8233dfadc4d1d425cf5b1ce6ce72acd1d7acf26d561c83f607fda29cb38d1b7e77efa534f2"
     "c9f35364d2a616c9cc737f353c1151ff621db6b66462875431e5a6ef71aa447d9977125900a6c522a86d39a5"
     "22de1b5becd2a09e3eb3096f0d9e66d03a21bd14a4e8deeaa7f4b05d99be343095a476a7785775bd5c723e0d"
     "7fb8bc2486c75e39497e1a252f88fc76e2a827c93cdaf5af4e75e314e78662a47a9f7083acbb36860a15f3e1"
     "cffb2b2d37a9eef398ca52cf31a98a7f578112e85aa8b22a9afb6c2a98500fe52e1f144e019925d651edc595"
     "349b5c3f60d779abc941c0546bf55807ad4d78e7dedbd74efce47d28bfc0c58087418637",
     "0acc9cd35ad46791973b57285f536e1755ada62c24bb50c3a75aae0ec23dddbd74ce411c0a8574dade0781e7"
     "b0be124427c6bba43c17e05927c0e411a81bf59cb6c3c90fb34cdc0a65ade7cafb94712efd05c31594768a8b"
     "3789ee85730923777166595c6d18788ba7904e40dc9dd5761f217af3d4ff972dfbfccc945dbefb70eef7976a"
     "d0e00035144614e053694645f3b3dbd13ca4349256e0e082917211dd07c651ddaf21f95561ba7a10f9cb128b"
     "583472185181e8caab63d63f35a33fc95befea1f5f8b6ee95c356e9a63d884c613ea9d2104f327308568161a"
     "1e0cd3865e73d1197cb9993b79692b50c5c96a179264cf07a53b3a918a414d0df83e7e5b"},
};

TEST(KeyAgreement, BothSidesGiveTheKnownPublicKeyAndSecret) {
  for (const Agreement& known : agreements) {
    // The scripted server takes this flag where the driver takes a CipherKind. It also labels the
    // driver's failures: 0 is DES, 1 is AES.
    const bool aes = known.kind == CipherKind::Aes;
    const std::string privateValue = bytes(known.privateValue);
    // With the private value given, the public key and the secret are the same on every run and
    // can be held against constants.
    const KeyAgreement ours(known.kind, asBytes(privateValue));
    EXPECT_EQ(text(ours.publicKey()), bytes(known.publicKey)) << aes;
    // The inner bytes() result is a temporary that lives to the end of the full expression, so the
    // view that asBytes makes of it stays valid during the call.
    EXPECT_EQ(text(ours.sharedSecret(asBytes(bytes(known.peerKey)))), bytes(known.secret)) << aes;

    EXPECT_EQ(scripted::ServerCipher::publicKeyOf(aes, privateValue), bytes(known.publicKey));
    EXPECT_EQ(scripted::ServerCipher::agree(aes, privateValue, bytes(known.peerKey)),
              bytes(known.secret));
  }
}

TEST(KeyAgreement, RefusesAPeerKeyOutsideTheGroup) {
  const KeyAgreement ours(CipherKind::Des);
  EXPECT_EQ(ours.publicKey().size(), 32U);
  // As a big-endian number this is 1: thirty-one zero bytes, then 01. Any power of 1 is 1, so the
  // secret would not depend on the private value at all.
  std::string one(32, '\0');
  one.back() = 1;
  std::string highest = bytes("C62112D73EE613F0947AB31F0F6846A1BFF5B3A4CA0D60BC1E4C7A0D8C16B3E2");
  // All three keys have the 32 bytes that a DES key should have, so it is their value and not
  // their length that gets them refused. The last is the largest number that 32 bytes can hold.
  for (const std::string& key : {one, highest, std::string(32, '\xFF')}) {
    EXPECT_THROW(ours.sharedSecret(asBytes(key)), drda::Failure);
  }
  // Two agreements of fresh private values meet at one secret.
  const KeyAgreement theirs(CipherKind::Aes), mine(CipherKind::Aes);
  // Without a given private value there is no constant to compare with, so the two sides are
  // compared with each other, each taking the other's public key.
  EXPECT_EQ(text(mine.sharedSecret(theirs.publicKey())),
            text(theirs.sharedSecret(mine.publicKey())));
}

struct Known {
  CipherKind kind;
  std::string_view key, vector, plain, enciphered;  // hexadecimal
};

// The plain texts are whole blocks: 24 bytes are three DES blocks and 32 bytes are two AES blocks.
// The size check in the test relies on that.
const Known ciphers[] = {
    {CipherKind::Des, "0123456789abcdef", "1234567890abcdef",
     "4e6f77206973207468652074696d6520666f7220616c6c20",
     "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    {CipherKind::Aes, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
};

// The padding adds a block to the known text; the blocks before it are the known ones.
TEST(SessionCipher, BothSidesGiveTheKnownTextsAndUndoThem) {
  for (const Known& known : ciphers) {
    const bool aes = known.kind == CipherKind::Aes;
    const std::string key = bytes(known.key), vector = bytes(known.vector);
    const std::string plain = bytes(known.plain), enciphered = bytes(known.enciphered);
    const size_t block = aes ? 16 : 8;

    const SessionCipher ours = SessionCipher::withKey(known.kind, asBytes(key), asBytes(vector));
    const std::string sealed = text(ours.encrypt(asBytes(plain)));
    // Text that already ends on a block boundary still gets a full block of padding: 24 + 8 = 32
    // for DES, 32 + 16 = 48 for AES.
    EXPECT_EQ(sealed.size(), plain.size() + block);
    EXPECT_EQ(sealed.substr(0, enciphered.size()), enciphered) << aes;
    // The same object deciphers what it has just enciphered, so encrypt must not leave its
    // chaining state behind: both calls start from the original vector.
    EXPECT_EQ(text(ours.decrypt(asBytes(sealed))), plain);

    // The last argument picks the direction: true enciphers, false undoes it.
    const std::string theirs = scripted::ServerCipher::run(aes, key, vector, plain, true);
    // The whole text is compared here, so both sides must also agree on the padding block, which
    // the published examples do not cover.
    EXPECT_EQ(theirs, sealed);
    EXPECT_EQ(scripted::ServerCipher::run(aes, key, vector, theirs, false), plain);

    // A cut or altered last block is refused, not taken as text.
    EXPECT_THROW(ours.decrypt(asBytes(sealed.substr(0, sealed.size() - 1))), drda::Failure);
    std::string altered = sealed;
    // XOR with a value other than zero is sure to change the byte. Key, vector and text are fixed,
    // so the damaged block deciphers to the same bytes on every run.
    altered.back() = static_cast<char>(altered.back() ^ 0x5A);
    EXPECT_THROW(ours.decrypt(asBytes(altered)), drda::Failure);
  }
}

TEST(SessionCipher, TakesItsKeyFromTheMiddleOfTheSecretAndItsVectorFromTheServersKey) {
  std::string secret(32, '\0'), serverKey(32, '\0');
  // Each byte tells its own position: the secret holds 0 to 31 and the server's key 100 to 131, so
  // a slice from another place has other contents.
  for (size_t i = 0; i < 32; ++i)
    secret[i] = static_cast<char>(i), serverKey[i] = static_cast<char>(100 + i);
  const SessionCipher agreed(CipherKind::Des, asBytes(secret), asBytes(serverKey));
  // Eight bytes from the middle of 32 start at (32 - 8) / 2 = 12. The key is therefore the bytes
  // 12 to 19, and the vector 112 to 119.
  const SessionCipher given = SessionCipher::withKey(CipherKind::Des, asBytes(secret.substr(12, 8)),
                                                     asBytes(serverKey.substr(12, 8)));
  // Six letters are padded to a single block, and its contents depend on both the key and the
  // vector, so one comparison checks the two slices.
  EXPECT_EQ(text(agreed.encrypt(asBytes(std::string("tester")))),
            text(given.encrypt(asBytes(std::string("tester")))));
}

}  // namespace
}  // namespace zn8::test
