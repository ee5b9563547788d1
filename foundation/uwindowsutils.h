#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Facts about the machine for the log: the system's name, the installed
// antivirus product and the memory. On Linux the system name comes from
// the distribution, and the antivirus product is the last of the known
// products whose daemon is installed (plain/antivirusprobe.h); otherwise no
// product is reported.

// The operating system's name and version ("Debian GNU/Linux 12 (bookworm)").
QString WindowsVersionName();
// Whether the system is a server edition; Linux has none, so false.
bool IsWindowsServer();

// Kind 0 (antivirus): name, version (ClamAV's only) and daemon path of the
// installed product, or three empty texts. Kinds 1 (antispyware) and 2 (firewall): empty.
void QuerySecurityProduct(int kind, QString &name, QString &version, QString &path);
void GetAntivirusInfo(QString &name, QString &version, QString &path);
// Where the ClamAV daemon is looked for, first match wins.
void setAntivirusDaemonPaths(const QStringList &paths);
QStringList antivirusDaemonPaths();

// The text with every %NAME% of a set environment variable replaced by its
// value; unknown names stay as written.
QString ExpandEnvironment(const QString &text);
bool IsVersionAtLeast(int major, int minor, int requiredMajor, int requiredMinor);
// Total physical memory in bytes.
qint64 TotalPhysicalMemory();
