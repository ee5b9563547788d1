#include "keptpictures.h"

#include <cstring>

KeptPictures &KeptPictures::instance()
{
    static KeptPictures store;
    return store;
}

const KeptPicture *KeptPictures::find(const QByteArray &key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return nullptr;
    m_order.splice(m_order.begin(), m_order, it.value());
    return &m_order.front().kept;
}

void KeptPictures::keep(const QByteArray &key, KeptPicture p)
{
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= it.value()->bytes;
        m_order.erase(it.value());
        m_index.erase(it);
    }
    const qsizetype bytes = p.picture.sizeInBytes() + qsizetype(p.values.size() * sizeof(double)) + key.size();
    if (bytes > m_budget)
        return;
    m_order.push_front(Entry{key, std::move(p), bytes});
    m_index.insert(key, m_order.begin());
    m_bytes += bytes;
    trim();
}

void KeptPictures::clear()
{
    m_index.clear();
    m_order.clear();
    m_bytes = 0;
}

void KeptPictures::setBudget(qsizetype bytes)
{
    m_budget = bytes;
    trim();
}

void KeptPictures::trim()
{
    while (m_bytes > m_budget && !m_order.empty()) {
        const Entry &last = m_order.back();
        m_bytes -= last.bytes;
        m_index.remove(last.key);
        m_order.pop_back();
    }
}

// ------------------------------------------------------------------ keys

namespace {

template<class T>
void appendRaw(QByteArray &b, char tag, const T &v)
{
    b.append(tag);
    char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.append(raw, sizeof(T));
}

} // namespace

PictureKey::PictureKey(const char *kind)
{
    m_bytes.reserve(256);
    m_bytes.append(kind);
    m_bytes.append('\0');
}

PictureKey &PictureKey::add(const QString &v)
{
    appendRaw(m_bytes, 's', qint64(v.size()));
    m_bytes.append(reinterpret_cast<const char *>(v.constData()), v.size() * qsizetype(sizeof(QChar)));
    return *this;
}

PictureKey &PictureKey::add(const QByteArray &v)
{
    appendRaw(m_bytes, 'b', qint64(v.size()));
    m_bytes.append(v);
    return *this;
}

PictureKey &PictureKey::add(qint64 v)
{
    appendRaw(m_bytes, 'i', v);
    return *this;
}

PictureKey &PictureKey::add(double v)
{
    appendRaw(m_bytes, 'd', v);
    return *this;
}

PictureKey &PictureKey::add(bool v)
{
    m_bytes.append(v ? 'T' : 'F');
    return *this;
}

PictureKey &PictureKey::addPicture(const QImage &bm)
{
    appendRaw(m_bytes, 'p', bm.isNull() ? qint64(0) : bm.cacheKey());
    return *this;
}
