#pragma once

#include "ubookform.h"

#include <memory>

class QLabel;
class QPlainTextEdit;
class TdtpDocument;

namespace Ui {
class TWNDNotFilled;
}

// The review before ordering: advice to check the project, and what may
// print badly (cut texts, calendar texts, weak photos, pages with empty
// photo boxes); the first finding is selected behind the dialog.
class TWNDNotFilled : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDNotFilled(QWidget *parent = nullptr);
    ~TWNDNotFilled() override;

    // p: the document.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;
    // The page numbers of page index in the list of pages with empty boxes.
    static QString PageListLabel(const TdtpDocument *doc, int index);

    QLabel *L1() const;
    QPlainTextEdit *MAds() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;
    TBitmapSpeedButton *BPreview() const;

    QString L1OrigText;

private:
    void fire(const TNotifyEvent &event);

    std::unique_ptr<Ui::TWNDNotFilled> ui;
};
