#pragma once
// Identifiers and secrets from the system's secure random source (libsodium).
#include <QByteArray>
#include <QString>

namespace crypto {

// Initialises libsodium once per process; throws std::runtime_error when it cannot.
// Every function here calls it; callers of libsodium itself call it first.
void ensureSodium();

// length letters and digits ([A-Za-z0-9]), each uniformly chosen.
QString randomId(int length);
QByteArray randomBytes(int count);

}  // namespace crypto
