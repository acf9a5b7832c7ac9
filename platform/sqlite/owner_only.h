#pragma once
// Files that hold secrets are the owner's only: the database (and its -wal and -shm,
// which SQLite creates with the main file's mode) 0600, its folder 0700.
#include <QString>

namespace sqlite {

// Creates the folder of path (0700) when missing and the file (0600) when missing;
// removes group and other access from an existing file, its -wal and -shm, and from
// the folder when this user owns it (the home folder and shared folders are left as
// they are). What cannot be done is logged; opening the file reports the rest.
void prepareOwnerOnly(const QString& path);

}  // namespace sqlite
