#pragma once

#include <QString>

// An address as it may be shown or printed: a password in its user info is replaced by "***"
// ("http://user:***@host/"), everything else is left exactly as written. Requests still use the
// stored address; this is for text a person or a log sees.
QString displayAddress(const QString &address);

// Where an address's user info ends: the index just past its last '@' inside the authority, or
// the authority's start when it has none. Names proposed from an address start here.
qsizetype authorityHostStart(const QString &address);
