#pragma once

#include "ubookform.h"

#include <QLabel>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class PhotoStrip;
class QMimeData;
class TWebConstant;
class Twndscreencontroller;

namespace Ui {
class TWNDVariables;
}

// A picture or drop target of a photo variable: takes drags as copies and
// hands a drop to its step.
class VariableDropLabel : public QLabel
{
    Q_OBJECT
public:
    explicit VariableDropLabel(QWidget *parent = nullptr);
    std::function<void(VariableDropLabel *target, const QMimeData *data)> OnDrop;
    TObject *TagObject = nullptr; // the picture's constant
    QPointer<VariableDropLabel> linked; // the drop target's picture

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};

// The theme variables step: the theme's texts, longer texts and photos
// that the customer fills once before the book is made, with the photos of
// the session beside them to drag onto a photo variable.
class TWNDVariables : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDVariables(QWidget *parent = nullptr);
    ~TWNDVariables() override;

    bool Init() override;
    void DeInit() override;
    void DeInit2() override;

    void VariablesNext();
    void VariablesPrior();
    void ValidateVariables();
    void EValueChangeTracking(QWidget *edit);
    void MValueChangeTracking(QWidget *memo);
    void DropTarget1DragDrop(VariableDropLabel *target, const QMimeData *data);
    void ClearVariableEditors();
    // The photo strip's filling from a start index and its placing, under
    // this step's names; the strip itself is shared with the cover step.
    void FillPhotoStrip(int start);
    float LayoutPhotoStrip(bool animate);

    // The step Prior goes back to.
    QPointer<TBookForm> returnwnd;
    // The editors, one per variable that is not fixed, top to bottom.
    QList<QWidget *> LButVars;

    QWidget *LTop() const;
    PhotoStrip *strip() const;
    QWidget *LayImas() const;
    QWidget *SBVarsContent() const;

private:
    static Twndscreencontroller *host();
    QWidget *makeEditor(TWebConstant *c, int y);
    void showPicture(VariableDropLabel *picture, const QString &path);

    std::unique_ptr<Ui::TWNDVariables> ui;
    QPointer<QWidget> m_top;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_contentAlive;
};
