#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

// Where the session keeps the customer's secrets (the shop login and the
// Facebook access token): the desktop keyring, never the settings file. Where
// no keyring is available nothing is stored and the customer logs in again.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // Stores value under key, replacing an earlier one; an empty value
    // removes the entry. False when nothing could be stored.
    virtual bool Write(const QString &key, const QString &value) = 0;
    // The stored value; empty when there is none or no keyring.
    virtual QString Read(const QString &key) = 0;
};

// The desktop keyring through QtKeychain (Secret Service, KWallet). Calls
// block until the keyring answers, without running the calling thread's
// events meanwhile (the keyring is served on a thread of its own); no
// plain-text fallback.
class KeychainSecretStore : public SecretStore
{
public:
    // service names this program's entries in the keyring.
    explicit KeychainSecretStore(const QString &service);

    bool Write(const QString &key, const QString &value) override;
    QString Read(const QString &key) override;

private:
    QString m_service;
};

// Secrets kept in memory only, for tests.
class MemorySecretStore : public SecretStore
{
public:
    bool Write(const QString &key, const QString &value) override;
    QString Read(const QString &key) override;

    QHash<QString, QString> entries() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_entries;
};

// The store the session uses: the keyring under the application's name
// unless another store is set (tests); null restores the keyring.
void setSessionSecretStore(std::shared_ptr<SecretStore> store);
std::shared_ptr<SecretStore> sessionSecretStore();
// The store set with setSessionSecretStore; null while the keyring is used.
std::shared_ptr<SecretStore> sessionSecretStoreOverride();
