/*
 * Lays out small PE images and icon files byte by byte in memory, and finds header positions in
 * them again. build() settles the code section first, because its size decides the address that
 * resourceSection() needs for its data entries; the relocation section and the image size then
 * follow from the resource size. put16 and put32 only fill bytes that already exist, so a buffer
 * is grown before it is written.
 */
#pragma once

// Windows executables that the helper tests build: PE32 or PE32+, a code
// section, a resource section with the resources asked for, and optionally
// a relocation section after it; plus icon files and the reading of a
// resource tree for the checks.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>

namespace testpe {

struct Resource
{
    quint16 type;
    QString name; // empty: the resource is numbered by id
    // Not written when name is set, but still part of the grouping key: the languages of one named
    // resource must carry the same id.
    quint16 id;
    quint16 language;
    QByteArray data;
};

struct Spec
{
    bool plus = false;
    bool relocations = false; // a ".reloc" section after ".rsrc"
    QList<Resource> resources; // in directory order (names first, then ids ascending)
    // Must be at least 1, because build() writes the first code byte. The file holds it rounded up
    // to 0x200, while the section's virtual size keeps the exact number: 0x201 gives 0x400 raw
    // bytes.
    int codeBytes = 0x200;
    QByteArray overlay; // bytes after the last section
};

inline void put16(QByteArray &b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
inline void put32(QByteArray &b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
inline quint16 le16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
inline quint32 le32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
// Rounds up to a multiple of a, for v not negative and a above zero: 0x201 with 0x200 gives 0x400,
// while 0x200 and 0 stay as they are.
inline int alignTo(int v, int a)
{
    return (v + a - 1) / a * a;
}

// The resource section for the address rva: one directory table per level,
// then strings, data entries and the data.
inline QByteArray resourceSection(const QList<Resource> &resources, quint32 rva)
{
    // type -> name key -> languages, in the order given.
    struct NameNode
    {
        QString name;
        quint16 id;
        QList<const Resource *> languages;
    };
    struct TypeNode
    {
        quint16 type;
        QList<NameNode> names;
    };
    QList<TypeNode> types;
    for (const Resource &r : resources) {
        auto t = std::find_if(types.begin(), types.end(), [&](const TypeNode &x) { return x.type == r.type; });
        if (t == types.end()) {
            types.append(TypeNode{r.type, {}});
            t = types.end() - 1;
        }
        auto n = std::find_if(t->names.begin(), t->names.end(),
                              [&](const NameNode &x) { return x.name == r.name && x.id == r.id; });
        if (n == t->names.end()) {
            t->names.append(NameNode{r.name, r.id, {}});
            n = t->names.end() - 1;
        }
        n->languages.append(&r);
    }
    // A table is 16 bytes plus 8 per entry. All of them are measured first so that strings can be
    // appended behind them while the tables are still being filled. One resource needs three
    // tables of 24 bytes, 72 in all.
    int tables = 16 + 8 * int(types.size());
    for (const TypeNode &t : types) {
        tables += 16 + 8 * int(t.names.size());
        for (const NameNode &n : t.names)
            tables += 16 + 8 * int(n.languages.size());
    }
    QByteArray out(tables, 0);
    // Appends a 16-bit length and the UTF-16 units without a terminator. The high bit of the
    // result tells a name offset from a numeric id.
    auto addString = [&](const QString &s) {
        const int at = int(out.size());
        out.append(QByteArray(2 + 2 * int(s.size()), 0));
        put16(out, at, quint16(s.size()));
        for (int i = 0; i < s.size(); ++i)
            put16(out, at + 2 + 2 * i, s.at(i).unicode());
        return quint32(at) | 0x80000000u;
    };
    struct Pending
    {
        int entryField;
        const Resource *r;
    };
    QList<Pending> leaves;
    int next = 0;
    auto table = [&](int named, int ids) {
        const int at = next;
        put16(out, at + 12, quint16(named));
        put16(out, at + 14, quint16(ids));
        next += 16 + 8 * (named + ids);
        return at + 16;
    };
    const int root = table(0, int(types.size()));
    for (int ti = 0; ti < types.size(); ++ti) {
        const TypeNode &t = types[ti];
        put32(out, root + 8 * ti, t.type);
        // The high bit marks a subdirectory. next is read before table() moves it on, so it is the
        // offset of the child made just below: for one resource the tables lie at 0, 24 and 48.
        put32(out, root + 8 * ti + 4, 0x80000000u | quint32(next));
        const int named = int(std::count_if(t.names.begin(), t.names.end(), [](const NameNode &n) {
            return !n.name.isEmpty();
        }));
        const int names = table(named, int(t.names.size()) - named);
        for (int ni = 0; ni < t.names.size(); ++ni) {
            const NameNode &n = t.names[ni];
            // addString() may grow out here; put32 takes the array by reference and asks for its
            // data only afterwards.
            put32(out, names + 8 * ni, n.name.isEmpty() ? n.id : addString(n.name));
            put32(out, names + 8 * ni + 4, 0x80000000u | quint32(next));
            const int langs = table(0, int(n.languages.size()));
            for (int li = 0; li < n.languages.size(); ++li) {
                put32(out, langs + 8 * li, n.languages[li]->language);
                leaves.append(Pending{langs + 8 * li + 4, n.languages[li]});
            }
        }
    }
    // A string can end between multiples of four: 72 bytes of tables and a two-letter name make
    // 78, padded to 80.
    out.append(QByteArray(alignTo(int(out.size()), 4) - int(out.size()), 0));
    for (const Pending &p : leaves) {
        put32(out, p.entryField, quint32(out.size()));
        out.append(QByteArray(16, 0));
    }
    for (int i = 0; i < leaves.size(); ++i) {
        const int entry = int(le32(out, leaves[i].entryField));
        out.append(QByteArray(alignTo(int(out.size()), 8) - int(out.size()), 0));
        // The data address is counted from the image base, unlike the offsets in the tables, which
        // count from the start of the section.
        put32(out, entry, rva + quint32(out.size()));
        put32(out, entry + 4, quint32(leaves[i].r->data.size()));
        out.append(leaves[i].r->data);
    }
    return out;
}

// The executable. Its header says: file alignment 0x200, section alignment
// 0x1000, headers 0x400 bytes.
inline QByteArray build(const Spec &spec)
{
    const int fa = 0x200, sa = 0x1000;
    const int sections = spec.relocations ? 3 : 2;
    // The headers fit with room to spare: the largest case, PE32+ with three sections, ends at
    // 0x98 + 240 + 120 = 0x200.
    QByteArray pe(0x400, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    put32(pe, 0x3C, 0x80);
    std::memcpy(pe.data() + 0x80, "PE\0\0", 4);
    const int coff = 0x84;
    const int optSize = spec.plus ? 240 : 224;
    put16(pe, coff, spec.plus ? 0x8664 : 0x14C);
    put16(pe, coff + 2, quint16(sections));
    put16(pe, coff + 16, quint16(optSize));
    put16(pe, coff + 18, spec.plus ? 0x0022 : 0x0102);
    const int opt = coff + 20;
    put16(pe, opt, spec.plus ? 0x20B : 0x10B);
    pe[opt + 2] = 14;

    // .text
    QByteArray code(alignTo(spec.codeBytes, fa), 0);
    for (int i = 0; i < code.size(); ++i)
        code[i] = char(i * 37 + 11);
    // The entry point is the start of this section, so a run returns at once.
    code[0] = char(0xC3);
    const quint32 textRva = 0x1000;
    const quint32 textRaw = 0x400;
    // .rsrc
    const quint32 rsrcRva = textRva + quint32(alignTo(int(code.size()), sa));
    const QByteArray rsrcData = resourceSection(spec.resources, rsrcRva);
    QByteArray rsrc = rsrcData;
    rsrc.append(QByteArray(alignTo(int(rsrc.size()), fa) - int(rsrc.size()), 0));
    const quint32 rsrcRaw = textRaw + quint32(code.size());
    // .reloc: one block for the code page.
    QByteArray reloc(12, 0);
    put32(reloc, 0, textRva);
    put32(reloc, 4, 12);
    // The type sits in the top four bits and the page offset in the low twelve, which gives 0xA010
    // or 0x3010. The two zero bytes after it fill the block to a multiple of four.
    put16(reloc, 8, quint16((spec.plus ? 10 : 3) << 12 | 0x10));
    const quint32 relocRva = rsrcRva + quint32(alignTo(std::max(int(rsrcData.size()), 1), sa));
    const quint32 relocRaw = rsrcRaw + quint32(rsrc.size());
    QByteArray relocRawBytes = reloc;
    relocRawBytes.append(QByteArray(fa - int(reloc.size()), 0));

    put32(pe, opt + 4, quint32(code.size()));
    put32(pe, opt + 8, quint32(rsrc.size() + (spec.relocations ? relocRawBytes.size() : 0)));
    put32(pe, opt + 16, textRva);
    put32(pe, opt + 20, textRva);
    // PE32+ has no base of data and uses those four bytes for its wider image base, so the fields
    // from offset 32 on are shared again.
    if (!spec.plus) {
        put32(pe, opt + 24, rsrcRva); // base of data
        put32(pe, opt + 28, 0x400000);
    } else {
        qToLittleEndian<quint64>(0x140000000ull, pe.data() + opt + 24);
    }
    put32(pe, opt + 32, sa);
    put32(pe, opt + 36, fa);
    put16(pe, opt + 40, 6);
    put16(pe, opt + 48, 6);
    const quint32 imageEnd = spec.relocations ? relocRva + sa : relocRva;
    put32(pe, opt + 56, imageEnd);
    put32(pe, opt + 60, 0x400);
    put16(pe, opt + 68, 2);
    put16(pe, opt + 70, 0x8140);
    const int sizes = opt + 72; // stack and heap sizes
    if (spec.plus) {
        qToLittleEndian<quint64>(0x100000, pe.data() + sizes);
        qToLittleEndian<quint64>(0x1000, pe.data() + sizes + 8);
        qToLittleEndian<quint64>(0x100000, pe.data() + sizes + 16);
        qToLittleEndian<quint64>(0x1000, pe.data() + sizes + 24);
    } else {
        put32(pe, sizes, 0x100000);
        put32(pe, sizes + 4, 0x1000);
        put32(pe, sizes + 8, 0x100000);
        put32(pe, sizes + 12, 0x1000);
    }
    // Four size fields of 8 or 4 bytes and one more 32-bit field lie before the count: 72 + 32 + 4
    // = 108, or 72 + 16 + 4 = 92.
    const int countAt = spec.plus ? opt + 108 : opt + 92;
    put32(pe, countAt, 16);
    const int dirs = countAt + 4;
    put32(pe, dirs + 8 * 2, rsrcRva);
    put32(pe, dirs + 8 * 2 + 4, quint32(rsrcData.size()));
    if (spec.relocations) {
        put32(pe, dirs + 8 * 5, relocRva);
        put32(pe, dirs + 8 * 5 + 4, quint32(reloc.size()));
    }
    auto section = [&](int index, const char *name, quint32 vsize, quint32 rva, quint32 rawSize, quint32 raw,
                       quint32 flags) {
        const int at = opt + optSize + 40 * index;
        std::memcpy(pe.data() + at, name, std::strlen(name));
        put32(pe, at + 8, vsize);
        put32(pe, at + 12, rva);
        put32(pe, at + 16, rawSize);
        put32(pe, at + 20, raw);
        put32(pe, at + 36, flags);
    };
    section(0, ".text", quint32(spec.codeBytes), textRva, quint32(code.size()), textRaw, 0x60000020);
    section(1, ".rsrc", quint32(rsrcData.size()), rsrcRva, quint32(rsrc.size()), rsrcRaw, 0x40000040);
    if (spec.relocations)
        section(2, ".reloc", quint32(reloc.size()), relocRva, quint32(relocRawBytes.size()), relocRaw, 0x42000040);
    // The order must match rsrcRaw and relocRaw, which assume each padded section directly after
    // the one before. No header field counts the overlay.
    pe += code;
    pe += rsrc;
    if (spec.relocations)
        pe += relocRawBytes;
    pe += spec.overlay;
    return pe;
}

struct IconImage
{
    // Zero stands for 256 pixels in the icon format.
    quint8 width, height;
    quint16 bits;
    QByteArray bytes;
};

// An icon file as icon editors write it: the directory, then the images in
// order.
inline QByteArray iconFile(const QList<IconImage> &images)
{
    QByteArray ico(6 + 16 * int(images.size()), 0);
    put16(ico, 2, 1);
    put16(ico, 4, quint16(images.size()));
    for (int i = 0; i < images.size(); ++i) {
        const int e = 6 + 16 * i;
        ico[e] = char(images[i].width);
        ico[e + 1] = char(images[i].height);
        put16(ico, e + 4, 1);
        put16(ico, e + 6, images[i].bits);
        put32(ico, e + 8, quint32(images[i].bytes.size()));
        // Taken before the append, so it is this image's start: with two images the first lies at
        // 38.
        put32(ico, e + 12, quint32(ico.size()));
        ico += images[i].bytes;
    }
    return ico;
}

// The PE checksum as the system computes it: 16-bit words summed with
// their carries folded, the checksum field counted as zero, plus the length.
inline quint32 checksumOf(const QByteArray &file)
{
    // The checksum lies 64 bytes into the optional header in both PE32 and PE32+; with the PE
    // header at 0x80 that is 0xD8.
    const int field = int(le32(file, 0x3C)) + 4 + 20 + 64;
    quint64 sum = 0;
    for (int i = 0; i < file.size(); i += 2) {
        if (i >= field && i < field + 4)
            continue;
        quint32 w = quint8(file[i]);
        if (i + 1 < file.size())
            w |= quint32(quint8(file[i + 1])) << 8;
        sum += w;
        // The carry goes back in at the low end: 0xFFFF + 2 = 0x10001 becomes 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return quint32(sum) + quint32(file.size());
}

inline int optionalHeaderAt(const QByteArray &pe)
{
    return int(le32(pe, 0x3C)) + 24;
}
inline int directoriesAt(const QByteArray &pe)
{
    const int opt = optionalHeaderAt(pe);
    return opt + (le16(pe, opt) == 0x20B ? 112 : 96);
}

} // namespace testpe
