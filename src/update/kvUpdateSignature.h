// The check that lets a downloaded update be started: an Ed25519 signature, made by the maker's
// release key, over the file's bytes exactly as published.
//
// The trusted public key is the base64 text of its DER SubjectPublicKeyInfo, which is the middle
// line of the key's PEM form ("MCowBQYDK2VwAyEA..."). The signature is the 64-byte Ed25519
// signature in base64, as `openssl pkeyutl -sign -rawin` makes it and `base64` writes it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Whether `signatureBase64` is a valid Ed25519 signature of `data` under `publicKeyBase64`. A key
// that is not an Ed25519 public key, or either text that is not clean base64, verifies nothing.
bool VerifyUpdateSignature(QByteArrayView data, const QString& signatureBase64,
                           const QString& publicKeyBase64);
