#pragma once

#include "ubookform.h"
#include "windowregistry.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <memory>

class DesignerViewport;
class PhotoStrip;
class QGraphicsRectItem;
class QGraphicsScene;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class TBasePage;
class TBitmapSpeedButton;
class TdtpDocument;
class TWebtemplate;
class TWindowLessbasethumb;
class Twndscreencontroller;

namespace Ui {
class TWNDAuto;
}

// The cover step of a book: a cover category and one of its designs, the
// cover shown with the spine sized for the planned book, the title typed
// onto the cover and spine and, for a book that is filled automatically,
// photos dragged onto it from a strip. While the designer then builds an
// automatic book, the page thumbnails it reports appear here one by one.
class TWNDAuto : public TBookForm, public PagedDocumentWindow
{
    Q_OBJECT
public:
    explicit TWNDAuto(QWidget *parent = nullptr);
    ~TWNDAuto() override;

    bool Init() override;
    void Init2() override;
    void DeInit() override;
    void DeInit2() override;
    void SetDescription() override;
    void LoadRes(const QString &dir) override;
    bool AppTerminate(TNotifyEvent OnCanTerminate) override;

    bool docHasPages() const override;
    void cleardocpages() override;

    void BNextClick(TObject *Sender);
    void BPriorClick(TObject *Sender);
    void BOkClick();
    void BCancelClick();
    void Continua();

    void ETitolChange();
    void ETitolChangeTracking();
    // False when the typed character is swallowed.
    bool ETitolKeyDown(int &Key, QChar &KeyChar);
    void ETitolKeyUp(int Key);

    void TemplateCatClick(TBitmapSpeedButton *b);
    void TemplateClick(TBitmapSpeedButton *b);
    void DownloadTemplateClick(TBitmapSpeedButton *b);
    void OnColecTemplateIcogetted(TObject *Sender, bool cancel);
    void SBTemplatesResize();
    void SBCatsResize();
    void TUpdaterTimer();
    void SetTapaDescription();
    void LDocResize();

    // The strip of the automatic book's photos, and the page thumbnails.
    void setupStrip();
    void MakerThumbGetted(const QImage &bm, int i, int c);
    void ClearThumbs();

    std::unique_ptr<TdtpDocument> doc;
    TWebtemplate *currentt = nullptr;
    QList<TBitmapSpeedButton *> LButCats;
    QList<TBitmapSpeedButton *> LButTemplates;
    QList<TWindowLessbasethumb *> Lthumbs;
    QTimer *TUpdater = nullptr;
    QTimer *TTextUpdate = nullptr;

    // The cover's categories: the theme's, or those of a finish that forces
    // its own covers.
    QList<TWebtemplate *> categories() const;
    // The title field and the strip are shown.
    bool titleShown() const;
    bool spineShown() const;

    // --- controls ---
    QWidget *LTop() const;
    QPlainTextEdit *MDesc() const;
    QWidget *LLeft() const;
    QWidget *LCats() const;
    QWidget *LayImas() const;
    QWidget *Ltitol() const;
    QLineEdit *ETitol() const;
    PhotoStrip *strip() const;
    QWidget *POTitolEnBlanc() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;
    QWidget *PFrmAutomatic() const;
    QWidget *LPare() const;
    DesignerViewport *LDoc() const;
    QWidget *SBTemplatesContent() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    static Twndscreencontroller *host();
    void setDesc(const QString &text);
    QImage voidImage() const;
    void applyTitle(const QString &title);
    bool hasTitlePlace() const;
    QString categoryFolder(const TWebtemplate *t) const;
    void unpackCategory(TWebtemplate *t, bool downloaded);

    std::unique_ptr<Ui::TWNDAuto> ui;
    QPointer<QWidget> m_top;
    QPointer<QWidget> m_rootAlive;
    QPointer<QObject> m_templatesViewport;
    QPointer<QObject> m_catsViewport;
    std::unique_ptr<QGraphicsScene> m_scene;
    QGraphicsRectItem *m_container = nullptr;
    bool m_docResize = false;
    bool m_ready = false;
};
