#include "usecretstore.h"

#include "usettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>

namespace {

// The thread that talks to the keyring, made on first use and ended with the
// application object. One thread for every job: the keyring library keeps
// state bound to the event loop of the thread that first used it.
class KeyringThread
{
public:
    // Where the jobs run; null once the application object is gone.
    static QObject *context()
    {
        KeyringThread &k = instance();
        return k.m_ended ? nullptr : k.m_context;
    }

private:
    KeyringThread() : m_context(new QObject)
    {
        m_thread.setObjectName(QStringLiteral("keyring"));
        m_context->moveToThread(&m_thread);
        m_thread.start();
        qAddPostRoutine(&KeyringThread::end);
    }

    static KeyringThread &instance()
    {
        // Never destroyed: the thread ends with the application object.
        static KeyringThread *k = new KeyringThread;
        return *k;
    }

    static void end()
    {
        KeyringThread &k = instance();
        if (k.m_ended)
            return;
        k.m_ended = true;
        QObject *context = k.m_context;
        QMetaObject::invokeMethod(
            context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        k.m_thread.quit();
        k.m_thread.wait();
    }

    QThread m_thread;
    QObject *m_context;
    bool m_ended = false;
};

// Makes a keyring job, runs it to its end and hands it to collect, on the
// keyring thread, whose event loop serves the keyring's replies. The calling
// thread (the main thread) waits without running its own events, so no
// timer, queued call or worker's end handler runs inside a call of the store.
template<class Job>
void runJob(const std::function<void(Job &)> &setUp, const std::function<void(Job &)> &collect, const QString &service)
{
    QObject *context = KeyringThread::context();
    if (!context) {
        // The application is going: no keyring any more.
        return;
    }
    QMetaObject::invokeMethod(
        context,
        [&] {
            Job job(service);
            job.setAutoDelete(false);
            job.setInsecureFallback(false);
            setUp(job);
            QEventLoop loop;
            QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
            job.start();
            loop.exec();
            collect(job);
        },
        Qt::BlockingQueuedConnection);
}

std::mutex &storeMutex()
{
    static std::mutex m;
    return m;
}

// The store set from outside; the keyring store is made on first use and
// kept apart, so that a set store can be told from the default.
std::shared_ptr<SecretStore> &storeSlot()
{
    static std::shared_ptr<SecretStore> store;
    return store;
}

std::shared_ptr<SecretStore> &keyringSlot()
{
    static std::shared_ptr<SecretStore> store;
    return store;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(const QString &service) : m_service(service) {}

bool KeychainSecretStore::Write(const QString &key, const QString &value)
{
    QKeychain::Error error = QKeychain::OtherError;
    if (value.isEmpty()) {
        runJob<QKeychain::DeletePasswordJob>([&](QKeychain::DeletePasswordJob &job) { job.setKey(key); },
                                             [&](QKeychain::DeletePasswordJob &job) { error = job.error(); },
                                             m_service);
        return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    }
    runJob<QKeychain::WritePasswordJob>(
        [&](QKeychain::WritePasswordJob &job) {
            job.setKey(key);
            job.setTextData(value);
        },
        [&](QKeychain::WritePasswordJob &job) { error = job.error(); }, m_service);
    return error == QKeychain::NoError;
}

QString KeychainSecretStore::Read(const QString &key)
{
    QString value;
    runJob<QKeychain::ReadPasswordJob>([&](QKeychain::ReadPasswordJob &job) { job.setKey(key); },
                                       [&](QKeychain::ReadPasswordJob &job) {
                                           if (job.error() == QKeychain::NoError)
                                               value = job.textData();
                                       },
                                       m_service);
    return value;
}

bool MemorySecretStore::Write(const QString &key, const QString &value)
{
    std::lock_guard lock(m_mutex);
    if (value.isEmpty())
        m_entries.remove(key);
    else
        m_entries.insert(key, value);
    return true;
}

QString MemorySecretStore::Read(const QString &key)
{
    std::lock_guard lock(m_mutex);
    return m_entries.value(key);
}

QHash<QString, QString> MemorySecretStore::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void setSessionSecretStore(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(storeMutex());
    // Restoring the keyring makes a fresh keyring store on next use.
    if (!store)
        keyringSlot().reset();
    storeSlot() = std::move(store);
}

std::shared_ptr<SecretStore> sessionSecretStore()
{
    std::lock_guard lock(storeMutex());
    if (storeSlot())
        return storeSlot();
    if (!keyringSlot())
        keyringSlot() = std::make_shared<KeychainSecretStore>(bookConfig().SUBSTORE_NAME);
    return keyringSlot();
}

std::shared_ptr<SecretStore> sessionSecretStoreOverride()
{
    std::lock_guard lock(storeMutex());
    return storeSlot();
}
