/*
 * Lets the customer fill in the theme's constants that are not fixed, and holds Next shut until
 * none of them is empty. Init builds one editor per such constant, stacked top to bottom, and
 * fills the photo strip from the session's collections. The editors keep no values of their own:
 * typing and drops write straight into the constant, then call ValidateVariables. Editors point to
 * their constants by raw pointer, so they must be cleared before those constants are freed. DeInit
 * leaves the editors standing, while DeInit2 deletes them.
 */
#include "uwndvariables.h"
#include "ui_uwndvariables.h"

#include "exceptions.h"
#include "photostrip.h"
#include "safepath.h"
#include "shelllog.h"
#include "storestyle.h"
#include "ubitmapspeedbutton.h"
#include "udragaction.h"
#include "ufilecolec.h"
#include "usession.h"
#include "ustrutils.h"
#include "uwebconstant.h"
#include "uwebtheme.h"
#include "uwebtemplate.h"
#include "uwndautomatic.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace {

// Dynamic property that ties an editor widget to its constant. makeEditor writes it and constantOf
// reads it, so both must use this one name.
const char *const kConstantProperty = "variableConstant";

// Gives null when the property was never set, which the callers check. The pointer must have been
// stored from a TWebConstant pointer, since a cast back from void cannot adjust for another base
// class.
TWebConstant *constantOf(const QObject *o)
{
    return static_cast<TWebConstant *>(o->property(kConstantProperty).value<void *>());
}

bool acceptsDrag(const QMimeData *data)
{
    // The cast fails, and the drag is refused, both for a foreign drag without a source object and
    // for a source that is not a strip thumbnail.
    return dynamic_cast<TWindowLessImagethumb *>(TDragSourceMime::sourceOf(data)) != nullptr;
}

} // namespace

VariableDropLabel::VariableDropLabel(QWidget *parent) : QLabel(parent)
{
    setAcceptDrops(true);
}

void VariableDropLabel::dragEnterEvent(QDragEnterEvent *e)
{
    // Only the strip's photos are taken, as copies.
    if (acceptsDrag(e->mimeData())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void VariableDropLabel::dragMoveEvent(QDragMoveEvent *e)
{
    // Qt asks again as the pointer moves, so the answer has to agree with dragEnterEvent.
    if (acceptsDrag(e->mimeData())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void VariableDropLabel::dropEvent(QDropEvent *e)
{
    e->setDropAction(Qt::CopyAction);
    e->accept();
    // The source is not tested here; the handler looks it up again and ignores a drop that has no
    // thumbnail behind it.
    if (OnDrop)
        OnDrop(this, e->mimeData());
}

// ------------------------------------------------------------------ the step

TWNDVariables::TWNDVariables(QWidget *parent) : TBookForm(parent), ui(new Ui::TWNDVariables)
{
    ui->setupUi(this);
    // Init hands LTop to the main window, which may then destroy it. The guarded pointer turns
    // null in that case.
    m_top = ui->LTop;
    ui->LTop->hide();
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("SBVarsContent"));
    ui->SBVars->setWidget(m_content);
    // The scroll area owns the content from here on. This second, guarded pointer tells the
    // destructor whether it still exists, which the plain m_content cannot.
    m_contentAlive = m_content;
    ui->Limas2->hintText = QStringLiteral("Arrastra la imagen");
    ui->LayImas->hide();
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        for (QObject *o : std::initializer_list<QObject *>{ui->SBVars, ui->MDesc, ui->LCurrent, ui->Limas2})
            s->AddTranslateFMXObjectExclusion(o);
    }
    RegisterReadyForm(this);
}

// LButVars holds plain pointers. If the content has already been destroyed, its editors went with
// it and deleting them again would be a double delete, so the list is only emptied. LTop is
// deleted here when it hangs under another widget; as a direct child it is left to Qt's own
// clean-up.
TWNDVariables::~TWNDVariables()
{
    // The editors went with the root when the main window that held it went.
    if (m_contentAlive)
        ClearVariableEditors();
    LButVars.clear();
    if (m_top && m_top->parent() != this)
        delete m_top.data();
}

Twndscreencontroller *TWNDVariables::host()
{
    return requiredMainWindow(QStringLiteral("TWNDVariables"));
}

QWidget *TWNDVariables::LTop() const
{
    return m_top;
}
PhotoStrip *TWNDVariables::strip() const
{
    return ui->Limas2;
}
QWidget *TWNDVariables::LayImas() const
{
    return ui->LayImas;
}
QWidget *TWNDVariables::SBVarsContent() const
{
    return m_content;
}

void TWNDVariables::FillPhotoStrip(int start)
{
    // The strip gets back the list it already holds, so only the start index differs.
    ui->Limas2->FillStrip(ui->Limas2->LFiles, start);
}

float TWNDVariables::LayoutPhotoStrip(bool animate)
{
    return ui->Limas2->LayoutStrip(animate);
}

// Deletes the editors at once, not through the event loop, so it must not be called from inside a
// signal of one of them.
void TWNDVariables::ClearVariableEditors()
{
    qDeleteAll(LButVars);
    LButVars.clear();
}

// Builds the editor for one constant with its top at y and returns the box, which the caller
// records and uses to find the next y. The box belongs to m_content. Reading a stored photo can
// empty the constant's value, so validation has to come after this.
QWidget *TWNDVariables::makeEditor(TWebConstant *c, int y)
{
    auto *box = new QFrame(m_content);
    box->setProperty(kConstantProperty, QVariant::fromValue<void *>(c));
    // Ten pixels are left free beside the box, with a floor of 300: a viewport of 500 gives 490,
    // one of 250 gives 300 and scrolls sideways.
    const int w = std::max(300, ui->SBVars->viewport()->width() - 10);
    auto *label = new QLabel(c->desc, box);
    label->setProperty("StyleLookup", QStringLiteral("labelstyle"));
    label->setGeometry(10, 6, w - 20, 24);
    if (c->tipus == wc_text) {
        box->setObjectName(QStringLiteral("LVarText"));
        label->setObjectName(QStringLiteral("LKey"));
        box->setGeometry(0, y, w, 89);
        auto *edit = new QLineEdit(c->value, box);
        edit->setObjectName(QStringLiteral("EValue"));
        edit->setProperty(kConstantProperty, QVariant::fromValue<void *>(c));
        edit->setGeometry(10, 36, w - 20, 32);
        // Connected after the constructor has set the starting text, so building the editor does
        // not count as a change.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EValueChangeTracking(edit); });
    } else if (c->tipus == wc_memo) {
        box->setObjectName(QStringLiteral("LVarMemo"));
        label->setObjectName(QStringLiteral("LKey2"));
        box->setGeometry(0, y, w, 169);
        auto *memo = new QPlainTextEdit(c->value, box);
        memo->setObjectName(QStringLiteral("MValue"));
        memo->setProperty(kConstantProperty, QVariant::fromValue<void *>(c));
        memo->setGeometry(10, 36, w - 20, 120);
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { MValueChangeTracking(memo); });
    } else {
        // Whatever is neither text nor memo becomes a photo editor; Init has already skipped the
        // fixed constants.
        box->setObjectName(QStringLiteral("LVarIma"));
        label->setObjectName(QStringLiteral("Lkey3"));
        box->setGeometry(0, y, w, 201);
        auto *picture = new VariableDropLabel(box);
        picture->setObjectName(QStringLiteral("IIma"));
        picture->setAlignment(Qt::AlignCenter);
        picture->setGeometry(10, 36, 200, 150);
        picture->TagObject = c;
        // The target covers the same rectangle as the picture, and one of the two is shown at a
        // time: the target while the value is empty, the picture afterwards.
        auto *target = new VariableDropLabel(box);
        target->setObjectName(QStringLiteral("DropTarget1"));
        target->setText(TSession::classTranslate(QStringLiteral("Arrastra aquí tu imagen")));
        target->setAlignment(Qt::AlignCenter);
        target->setWordWrap(true);
        target->setGeometry(10, 36, 200, 150);
        // A drop on the target finds its picture, and through it the constant, by this link. The
        // picture has no link and stands for itself.
        target->linked = picture;
        const auto drop = [this](VariableDropLabel *t, const QMimeData *d) { DropTarget1DragDrop(t, d); };
        picture->OnDrop = drop;
        target->OnDrop = drop;
        // The project's image folder keeps the copies; a stored value is a
        // bare name in it, anything else (or a file gone) starts empty.
        const QString folder = TSession::instance()->GetDirImas();
        if (!c->value.isEmpty() && (bareFileName(c->value) != c->value ||
                                    !QFileInfo(safeJoin(folder, c->value)).isFile()))
            c->value.clear();
        if (!c->value.isEmpty()) {
            try {
                showPicture(picture, safeJoin(folder, c->value));
                target->hide();
            } catch (const std::exception &e) {
                shellLog(QStringLiteral("Variable photo:") + c->value + QLatin1Char(':') + exceptionMessage(e), true);
                c->value.clear();
            }
        }
        // Tested again because both checks above may have emptied the value.
        if (c->value.isEmpty()) {
            picture->hide();
            target->show();
        }
        // The photo strip's area appears only when the theme has at least one photo variable; Init
        // hides it before building.
        ui->LayImas->show();
    }
    // Qt does not show a child added to a parent that is already visible, so this is needed when
    // the step is entered again.
    box->show();
    return box;
}

// Throws when the file cannot be decoded, before the label is touched, so the previous picture
// stays. The label must already have its geometry, because the scale is taken from its size.
void TWNDVariables::showPicture(VariableDropLabel *picture, const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scaling while decoding avoids holding the full photo in memory. In a label of 200 by 150, a
    // photo of 3000 by 3000 is read as 150 by 150. If the format cannot tell its size beforehand,
    // the photo is decoded whole.
    if (full.isValid())
        reader.setScaledSize(full.scaled(picture->size(), Qt::KeepAspectRatio));
    const QImage bm = reader.read();
    if (bm.isNull())
        throw Exception(QStringLiteral("Error al leer la imagen"));
    picture->setPixmap(QPixmap::fromImage(bm));
    picture->show();
    picture->update();
}

bool TWNDVariables::Init()
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    // 1.
    TBitmapSpeedButton *next = main->BNext();
    TBitmapSpeedButton *prior = main->BPrior();
    prior->OnClick = [this](TObject *) { VariablesPrior(); };
    next->OnClick = [this](TObject *) { VariablesNext(); };
    // Empty handlers replace those a previous step may have left on the shared buttons.
    next->OnMouseEnter = [](TObject *) {};
    prior->OnMouseEnter = [](TObject *) {};
    main->SetTop(ui->LTop);
    prior->SetEnabled(true);
    main->SetDesc(ui->LCurrent, main->GetCurrentProdDescription(true, false));
    // 2.
    ClearVariableEditors();
    ui->LayImas->hide();
    // 3.
    int y = 0;
    // Each editor starts where the last one ended: a text (89), a memo (169) and a photo (201)
    // start at 0, 89 and 258, and the content becomes 459 high.
    if (s->theme)
        for (TWebConstant *c : s->theme->LConstants) {
            if (c->tipus == wc_fixed)
                continue;
            QWidget *editor = makeEditor(c, y);
            y += editor->height();
            LButVars << editor;
        }
    m_content->resize(std::max(300, ui->SBVars->viewport()->width()), y);
    // 4.
    QStringList files;
    // A file that sits in several collections is listed once, at its first place.
    for (const TFileColec *colec : s->LDirsImas)
        for (const auto &f : colec->lfiles)
            if (f && !files.contains(f->filename))
                files << f->filename;
    // 5.
    ui->Limas2->MainSize = [main] { return main->size(); };
    ui->Limas2->FindAngle = summaryPhotoAngle;
    ui->Limas2->setFiles(files);
    s->TranslateFMXObject(ui->ScaleRoot);
    // 6.
    ValidateVariables();
    return true;
}

void TWNDVariables::DeInit()
{
    ui->Limas2->resetSelection();
    if (Twndscreencontroller *main = wndscreencontroller()) {
        main->BNext()->SetEnabled(false);
        main->BPrior()->SetEnabled(false);
    }
}

void TWNDVariables::DeInit2()
{
    ClearVariableEditors();
}

// Starts from filled, so a missing theme or one with only fixed constants leaves Next enabled. A
// text made of spaces counts as filled.
void TWNDVariables::ValidateVariables()
{
    bool filled = true;
    if (!TSession::InstanceIsNull())
        if (const TWebTheme *t = TSession::instance()->theme)
            for (const TWebConstant *c : t->LConstants)
                if (c->tipus != wc_fixed && c->value.isEmpty())
                    filled = false;
    if (Twndscreencontroller *main = wndscreencontroller())
        main->BNext()->SetEnabled(filled);
}

void TWNDVariables::EValueChangeTracking(QWidget *w)
{
    auto *edit = qobject_cast<QLineEdit *>(w);
    TWebConstant *c = edit ? constantOf(edit) : nullptr;
    if (!c)
        return;
    QString text = edit->text();
    // A maxchars of zero or less means no limit. With 5, "Barcelona" is cut to "Barce".
    if (c->maxchars > 0 && text.size() > c->maxchars) {
        text = text.left(c->maxchars);
        // Without the blocker, setText would emit textChanged and enter this method again.
        const QSignalBlocker block(edit);
        edit->setText(text);
    }
    c->value = text;
    ValidateVariables();
}

void TWNDVariables::MValueChangeTracking(QWidget *w)
{
    auto *memo = qobject_cast<QPlainTextEdit *>(w);
    TWebConstant *c = memo ? constantOf(memo) : nullptr;
    if (!c)
        return;
    QString text = memo->toPlainText();
    if (c->maxchars > 0 && text.size() > c->maxchars) {
        text = text.left(c->maxchars);
        const QSignalBlocker block(memo);
        memo->setPlainText(text);
        // setPlainText puts the cursor at the start; moving it to the end lets the customer go on
        // typing.
        memo->moveCursor(QTextCursor::End);
    }
    c->value = text;
    ValidateVariables();
}

void TWNDVariables::DropTarget1DragDrop(VariableDropLabel *target, const QMimeData *data)
{
    // 1.
    auto *thumb = dynamic_cast<TWindowLessImagethumb *>(TDragSourceMime::sourceOf(data));
    if (!thumb)
        return;
    // 2.
    VariableDropLabel *picture = target->linked ? target->linked.data() : target;
    auto *c = static_cast<TWebConstant *>(picture->TagObject);
    if (!c)
        return;
    // 3., 4. A photo that cannot be read or copied keeps the old value.
    try {
        TSession *s = TSession::instance();
        QFile file(thumb->ffilename);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(file.errorString());
        // The copy is made and shown before the value changes, so a failure in either step leaves
        // the old value in place.
        const QString copy = s->AddLocalResource(&file, thumb->ffilename, true, false, false, {}, QString(), nullptr,
                                                 QString());
        showPicture(picture, copy);
        // Only the bare name is kept, which is the form makeEditor expects when it joins it to the
        // image folder.
        c->value = ExtractFileName(copy);
        // A drop on the picture itself must not hide it.
        if (target != picture)
            target->hide();
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("Variable drop:") + thumb->ffilename + QLatin1Char(':') + exceptionMessage(e), true);
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showmessage(TSession::classTranslate(QStringLiteral("Error al leer la imagen")));
    }
    ValidateVariables();
}

// Going back discards what was entered. The editors are not refreshed, as Init rebuilds them from
// the emptied values.
void TWNDVariables::VariablesPrior()
{
    if (TWebTheme *t = TSession::instance()->theme)
        for (TWebConstant *c : t->LConstants)
            if (c->tipus != wc_fixed)
                c->value.clear();
    if (returnwnd)
        ChangeStep(this, returnwnd);
}

void TWNDVariables::VariablesNext()
{
    TSession *s = TSession::instance();
    TBookForm *cover = programWindowAs<TBookForm>(QStringLiteral("TWNDAuto"));
    TBookForm *to = cover;
    // An automatic project goes to TWNDAuto whatever the templates. Otherwise one entry in LDobles
    // holding one item in L leaves nothing to choose and leads to TWNDMaquetador; one entry with
    // three items, or two entries, still leads to TWNDAuto.
    if (!(s->currentproj && s->currentproj->fromautomatic)) {
        const QList<TWebtemplate *> &spreads = s->LTapaTemplates.fromtheme.LDobles;
        if (spreads.size() == 1 && spreads.first()->L.size() == 1)
            to = programWindowAs<TBookForm>(QStringLiteral("TWNDMaquetador"));
    }
    if (to)
        ChangeStep(this, to);
}
