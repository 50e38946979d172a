/*
 * Verifies an Ed25519 signature with OpenSSL: both texts are decoded from base64, the key is
 * parsed as a DER SubjectPublicKeyInfo and must be Ed25519, and the whole data goes to a single
 * EVP_DigestVerify call. Each OpenSSL object is held by a unique_ptr with its own deleter, so
 * every early return frees it.
 */
#include "kvUpdateSignature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

namespace {

constexpr int kEd25519SignatureSize = 64;

std::optional<QByteArray> DecodeBase64(const QString& text) {
    // Whitespace runs become single spaces and are then removed, so base64 wrapped over lines
    // decodes; any other stray character aborts, and an empty result counts as failure.
    const QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        text.simplified().remove(QLatin1Char(' ')).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.isEmpty())
        return std::nullopt;
    return result.decoded;
}

struct TPkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

bool VerifyUpdateSignature(QByteArrayView data, const QString& signatureBase64,
                           const QString& publicKeyBase64) {
    const std::optional<QByteArray> signature = DecodeBase64(signatureBase64);
    const std::optional<QByteArray> keyDer = DecodeBase64(publicKeyBase64);
    if (!signature || signature->size() != kEd25519SignatureSize || !keyDer)
        return false;

    const auto* keyBytes = reinterpret_cast<const unsigned char*>(keyDer->constData());
    const auto* keyEnd = keyBytes + keyDer->size();
    const std::unique_ptr<EVP_PKEY, TPkeyFree> key(d2i_PUBKEY(nullptr, &keyBytes, keyDer->size()));
    // keyBytes must have reached the end of the buffer: bytes left after the DER structure reject
    // the key.
    if (!key || keyBytes != keyEnd || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return false;

    // Ed25519 signs the message itself, so the whole file goes to one verify call with no digest.
    const std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                            signature->size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}
