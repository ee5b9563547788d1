#include "usecretstore.h"

#include "usettings.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Runs a keyring job to its end on the calling thread.
void runJob(QKeychain::Job &job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    loop.exec();
}

std::mutex &storeMutex()
{
    static std::mutex m;
    return m;
}

// The store set from outside; the keyring store is made on first use and
// kept apart, so that a set store can be told from the default.
std::shared_ptr<TSecretStore> &storeSlot()
{
    static std::shared_ptr<TSecretStore> store;
    return store;
}

std::shared_ptr<TSecretStore> &keyringSlot()
{
    static std::shared_ptr<TSecretStore> store;
    return store;
}

} // namespace

TKeychainSecretStore::TKeychainSecretStore(const QString &service) : m_service(service) {}

bool TKeychainSecretStore::Write(const QString &key, const QString &value)
{
    if (value.isEmpty()) {
        QKeychain::DeletePasswordJob job(m_service);
        job.setInsecureFallback(false);
        job.setKey(key);
        runJob(job);
        return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    }
    QKeychain::WritePasswordJob job(m_service);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(value);
    runJob(job);
    return job.error() == QKeychain::NoError;
}

QString TKeychainSecretStore::Read(const QString &key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setInsecureFallback(false);
    job.setKey(key);
    runJob(job);
    return job.error() == QKeychain::NoError ? job.textData() : QString();
}

bool TMemorySecretStore::Write(const QString &key, const QString &value)
{
    std::lock_guard lock(m_mutex);
    if (value.isEmpty())
        m_entries.remove(key);
    else
        m_entries.insert(key, value);
    return true;
}

QString TMemorySecretStore::Read(const QString &key)
{
    std::lock_guard lock(m_mutex);
    return m_entries.value(key);
}

QHash<QString, QString> TMemorySecretStore::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void SetSessionSecretStore(std::shared_ptr<TSecretStore> store)
{
    std::lock_guard lock(storeMutex());
    // Restoring the keyring makes a fresh keyring store on next use.
    if (!store)
        keyringSlot().reset();
    storeSlot() = std::move(store);
}

std::shared_ptr<TSecretStore> SessionSecretStore()
{
    std::lock_guard lock(storeMutex());
    if (storeSlot())
        return storeSlot();
    if (!keyringSlot())
        keyringSlot() = std::make_shared<TKeychainSecretStore>(BookConfig().SUBSTORE_NAME);
    return keyringSlot();
}

std::shared_ptr<TSecretStore> sessionSecretStoreOverride()
{
    std::lock_guard lock(storeMutex());
    return storeSlot();
}
