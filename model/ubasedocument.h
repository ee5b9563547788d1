#pragma once

#include "datetime.h"
#include "tobject.h"
#include "ubasepage.h"
#include "ubaseshape.h"
#include "udtptypes.h"
#include "ufbalbum.h"
#include "ufilecolec.h"
#include "uwebconstant.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The shadow settings of a project.
class TBaseshadow : public TObject
{
public:
    TBaseshadow(); // the drop shadow's predefined values
    void assign(const TBaseshadow &s);

    quint32 color = 0; // ARGB
    float ofx = 0;
    float ofy = 0;
    float dif = 0;
    float transp = 0;
};

// A font of the project, identified by name, bold and italic.
class TDuoFont : public TObject
{
public:
    QString name;
    QString filename;
    bool bold = false;
    bool italic = false;
    float h_correction = 0;
};

// A list that owns its items.
template<class T>
using OwnedList = std::vector<std::unique_ptr<T>>;

// The project data that the caller keeps outside the document and that the
// project file carries beside it ("Session", the presets, the custom string).
//
// A list or preset that is absent is neither read nor written: the writer
// puts an empty element or the fixed empty preset in its place, the reader
// leaves it absent. The reader appends to the lists that are present and
// overwrites the values it finds; without a Session, userid and prodid keep
// theirs, and without COLOR_PREDEFS the four colours do. Every member has an
// initializer, so a caller can name just the ones it sets.
struct TProjectSessionData
{
    std::optional<OwnedList<TFileColec>> DefImaDirs{};
    std::optional<OwnedList<TDocImageInfo>> LUsedInfo{}; // written: only the rotated photos
    std::optional<QStringList> LAcabados{};
    std::optional<OwnedList<TFBAlbum>> LFBAlbums{};
    QString userid{};
    QString prodid{};
    QString themeid{};
    QString entornoid{};
    QString origprojid{};
    QString projectname{};
    QString version{};
    QString customstr{};
    bool fromautomatic = false;
    TDateTime date = 0;
    int fisicalpages = 0; // read only: the writer counts the pages itself
    std::optional<Tprojcaldata> currentcal{};
    std::optional<Tprojfontdata> currentfont{};
    quint32 predefcolor1 = 0; // ARGB
    quint32 predefcolor2 = 0;
    quint32 predefcolor3 = 0;
    quint32 predefcolor4 = 0;
};

// What the reader is told besides the file.
struct ProjectLoadOptions
{
    // The project's id when the file names none; also the base template id
    // of pages that have none.
    QString origprojidin{};
    // The product's first/last rule for the pages' editing restriction.
    int firstlastsimple = 0;
    // The theme's text constants; the document keeps copies.
    const WebConstantList *LConstants = nullptr;
};

// The persistent model of a whole project and its project file: a "doc"
// element with the fonts, options, preset colours, calendar and font
// presets, database binding, shadow, the "Session" data that the caller
// keeps outside the document (TProjectSessionData), and the pages.
class TBasedocument : public TObject
{
public:
    TBasedocument();
    TBasedocument(const TBasedocument &) = delete;
    TBasedocument &operator=(const TBasedocument &) = delete;
    ~TBasedocument() override;

    void ClearLPageInfo();

    // Replaces the file name of an entry with the same name (exact), bold and
    // italic; otherwise appends a new entry with h as height correction.
    void AddFont(const QString &fontname, const QString &fontfile, float h, bool bold, bool italic);
    // Removes every entry of that name.
    void DelFont(const QString &fontname);
    int NumFonts() const { return static_cast<int>(LFonts.size()); }
    void GetFont(int i, QString &name, QString &filename, float &h, bool &bold, bool &italic) const;
    // False, an empty fn and 0 when the triple is not listed.
    bool FindFont(const QString &fontname, bool bold, bool italic, QString &fn, float &h_correction) const;

    // Writes the project file through a temporary file in the same folder and
    // a rename: a failure leaves the previous file as it was. Throws
    // EFileError or the writer's error.
    void savetofile(const QString &filename, const TProjectSessionData &data, const QString &currentuserid,
                    int apptype) const;
    void savetostream(QIODevice &st, const TProjectSessionData &data, const QString &currentuserid, int apptype) const;

    // Reads a project file; never writes to it. A missing, empty or damaged
    // file throws an error that says where reading stopped; the pages read
    // until then stay in the document, and data keeps what was read.
    void Loadfromfile(const QString &filename, TProjectSessionData &data, const ProjectLoadOptions &options = {});
    void Loadfromstream(QIODevice &st, TProjectSessionData &data, const ProjectLoadOptions &options = {});
    // Everything the readers above take from a parsed project before its
    // pages (fonts, options, presets, shadow, Session), with their errors;
    // data keeps what was read when one is thrown. The pages are left alone.
    void LoadHeaderfromroot(const XmlNode &root, TProjectSessionData &data, const QString &origprojidin = QString());

    // The same calls with the caller's data as separate arguments; a null
    // list or record is an absent one. Lists read are appended to, also when
    // reading fails half-way.
    void savetofile(const QString &filename, const QList<TFileColec *> *DefImaDirs,
                    const QList<TDocImageInfo *> *LUsedInfo, const QStringList *LAcabados,
                    const QList<TFBAlbum *> *LFBAlbums, const QString &userid, const QString &prodid,
                    const QString &themeid, const QString &entornoid, const QString &origprojid, bool fromautomatic,
                    const QString &projectname, TDateTime data, const QString &version, const QString &customstr,
                    const QString &currentuserid, const Tprojcaldata *currentcal, const Tprojfontdata *currentfont,
                    quint32 predefcolor1, quint32 predefcolor2, quint32 predefcolor3, quint32 predefcolor4,
                    int apptype) const;
    void savetostream(QIODevice &st, const QList<TFileColec *> *DefImaDirs, const QList<TDocImageInfo *> *LUsedInfo,
                      const QStringList *LAcabados, const QList<TFBAlbum *> *LFBAlbums, const QString &userid,
                      const QString &prodid, const QString &themeid, const QString &entornoid,
                      const QString &origprojid, bool fromautomatic, const QString &projectname, TDateTime data,
                      const QString &version, const QString &customstr, const QString &currentuserid,
                      const Tprojcaldata *currentcal, const Tprojfontdata *currentfont, quint32 predefcolor1,
                      quint32 predefcolor2, quint32 predefcolor3, quint32 predefcolor4, int apptype) const;
    void Loadfromfile(const QString &filename, QList<TFileColec *> *DefImaDirs, QList<TDocImageInfo *> *LUsedInfo,
                      QStringList *LAcabados, QList<TFBAlbum *> *LFBAlbums, QString &userid, QString &prodid,
                      QString &themeid, QString &entornoid, const QString &origprojidin, QString &origprojid,
                      QString &projectname, QString &version, bool &fromautomatic, TDateTime &date, int &fisicalpages,
                      int firstlastsimple, const WebConstantList *LConstants, QString &customstr,
                      Tprojcaldata *currentcal, Tprojfontdata *currentfont, quint32 &predefcolor1,
                      quint32 &predefcolor2, quint32 &predefcolor3, quint32 &predefcolor4);
    void Loadfromstream(QIODevice &st, QList<TFileColec *> *DefImaDirs, QList<TDocImageInfo *> *LUsedInfo,
                        QStringList *LAcabados, QList<TFBAlbum *> *LFBAlbums, QString &userid, QString &prodid,
                        QString &themeid, QString &entornoid, const QString &origprojidin, QString &origprojid,
                        QString &projectname, QString &version, bool &fromautomatic, TDateTime &date, int &fisicalpages,
                        int firstlastsimple, const WebConstantList *LConstants, QString &customstr,
                        Tprojcaldata *currentcal, Tprojfontdata *currentfont, quint32 &predefcolor1,
                        quint32 &predefcolor2, quint32 &predefcolor3, quint32 &predefcolor4);
    // The full read without the caller's data: pages, fonts, options and the
    // database binding only.
    void LoadfromfileMini(const QString &filename);
    void LoadfromstreamMini(QIODevice &st);

    // --- looking into and mending saved project files ---------------------
    // None of these builds a document. Readers never change the file; every
    // rewrite replaces the file in one rename, so a failure leaves it as it
    // was. Damaged files throw the reader's errors.

    // Appends the "value" of every Dir of Session/ImageDirs in document order
    // (empty for a Dir without one); nothing when there is no Session; throws
    // "n=nil" when Session has no ImageDirs.
    static void GetDirs(const QString &filename, QStringList &Ldirs);
    static void GetDirs(QIODevice &st, QStringList &Ldirs);
    // The code of Session/Theme; themeid stays as it was when either is missing.
    static void GetTheme(QIODevice &st, QString &themeid);
    // The text of the root's CUSTOMSTR; empty when missing.
    void LoadfromstreamCustomString(QIODevice &st, QString &customstr) const;
    // Writes the project of filename to filename2 (which may be the same
    // file) as newuser's, with the camera make and model of photos and
    // backgrounds percent-encoded afresh. Throws "n=nil" without pages or
    // formes, and on a bad escape or a photo element without its own child;
    // filename2 is then not written.
    static void ChangeUser(const QString &filename, const QString &filename2, const QString &newuser);
    // Rewrites the photo rotation list of Session/Imageinfo in place: the
    // first entry of each file name (exact), only those whose angle is not 0.
    // Without the list the file is not rewritten; an angle that is not an
    // integer throws and leaves the file as it was.
    static void FixDocument(const QString &filename);

    // The number of physical pages written with the pages.
    int FisicalPages(int apptype) const;
    // The editing restriction of page i of n under the first/last rule.
    static TPageEditable FirstLastEditable(int firstlastsimple, int i, int n);

    const TOnExternalSave &OnExternalSave() const { return FOnExternalSave; }
    void setOnExternalSave(TOnExternalSave e) { FOnExternalSave = std::move(e); }
    const TOnExternalLoad &OnExternalLoad() const { return FOnExternalLoad; }
    void setOnExternalLoad(TOnExternalLoad e) { FOnExternalLoad = std::move(e); }

    QList<TWebConstant *> LConstants; // owned
    QList<TDuoFont *> LFonts;         // owned
    QList<TBasePage *> LPagesInfo;    // owned
    QString db_filename;
    QString db_zipfilename;
    bool db_fromuser = false;
    bool db_horz_reg = false;
    qint32 db_pos = 0;
    TPageNumeracio pagenumeracio = pn_none;
    bool stretchhistogram = false;
    std::unique_ptr<TBaseshadow> shadow;

private:
    void ClearLConstants();
    void ClearLFonts();

    TOnExternalSave FOnExternalSave;
    TOnExternalLoad FOnExternalLoad;
};
