// The upload wait dialog as an overlay over a step: its texts, the count
// polled from the session's uploader, its failures, and its two answers.
#include "windowtest.h"

#include "programwindows.h"
#include "ubitmapspeedbutton.h"
#include "uimaaction.h"
#include "uploadsize.h"
#include "usessionworkers.h"
#include "uwndwaituploads.h"
#include "windowregistry.h"
#include "windowtable.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

class WaitUploads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = &env.startServer({});
        main = env.shownMainWindow();
        session = startedSession();
        session->userid = "U1";
        session->currentproj->filename = photos.filePath("project.xml");
        UploadSizeBasis basis;
        auto size = std::make_shared<UploadSizeSnapshot>();
        size->publish(basis);
        session->putter->uploadSize = size;
        session->resizer->uploadSize = size;
        dlg = programWindowAs<TWNDWaitUploads>("TWNDWaitUploads");
        ASSERT_TRUE(dlg);
        host = main->ScaleRootL();
    }
    // The overlay goes with its host: the dialog takes LO back first.
    void TearDown() override
    {
        if (dlg)
            closeDialog(dlg);
    }

    // A photo of the user's, queued for upload.
    void queuePhoto(const QString &name)
    {
        QImage im(40, 30, QImage::Format_RGB32);
        im.fill(QColor(30 * int(name.size()), 120, 200));
        const QString file = photos.filePath(name);
        ASSERT_TRUE(im.save(file, "PNG"));
        Timainfo info;
        info.origin = ro_user;
        session->AddLocalResource(nullptr, file, false, true, false, nullptr, "id", &info, "sender");
    }

    void show(const TInfoWaitUploads &info, bool withOk = true)
    {
        showDialog(
            host, dlg, const_cast<TInfoWaitUploads *>(&info),
            withOk ? TNotifyEvent([this](TObject *s) {
                EXPECT_EQ(s, dlg);
                ++oks;
            })
                   : TNotifyEvent(),
            [this](TObject *s) {
                EXPECT_EQ(s, dlg);
                ++cancels;
            });
    }

    WindowTestEnvironment env;
    QTemporaryDir photos;
    testsupport::LabServerWithFiles *server = nullptr;
    Twndscreencontroller *main = nullptr;
    TSession *session = nullptr;
    TWNDWaitUploads *dlg = nullptr;
    QWidget *host = nullptr;
    int oks = 0;
    int cancels = 0;
};

} // namespace

// Nothing left: FOnOk fires inside Init itself and the wait ends.
TEST_F(WaitUploads, NothingPendingAnswersOkDuringInit)
{
    show(TInfoWaitUploads(false, fa_save, false, false, "", 0, false));
    EXPECT_EQ(oks, 1);
    EXPECT_FALSE(dlg->T->isActive());
    EXPECT_FALSE(dialogShown(dlg));
    EXPECT_EQ(dlg->LPending()->text(), "Quedan 0 archivos");
    // A cancel after the answer does nothing.
    dlg->CancelWait();
    EXPECT_EQ(cancels, 0);
}

// The three sets of texts, and the parameter kept for the host.
TEST_F(WaitUploads, TextsFollowTheActionAndForcesave)
{
    const struct
    {
        TAction action;
        bool forcesave;
        QString l2, l1;
    } cases[] = {
        {fa_compra, true, "Proyecto guardado localmente.",
         "Terminando de guardar el proyecto online...\r\nSi cancelas la espera, se cancelará el proceso de encargo"},
        {fa_saveandexit, true, "Este proyecto no está disponible localmente",
         "Terminando de guardar el proyecto online...\r\nSi cancelas la espera, no se guardaran los cambios"},
        {fa_save, false, "Proyecto guardado localmente.",
         "Terminando de guardar proyecto online...\r\n(Puedes continuar con este proceso en otro momento)"},
    };
    for (const auto &c : cases) {
        TInfoWaitUploads info(c.forcesave, c.action, true, false, "pack.zip", 45000.5, true);
        show(info, false);
        EXPECT_EQ(dlg->L2()->text(), c.l2);
        EXPECT_EQ(dlg->L1()->text(), c.l1);
        EXPECT_EQ(dlg->info->Action, c.action);
        EXPECT_EQ(dlg->info->nomzip, "pack.zip");
        EXPECT_EQ(dlg->info->data, 45000.5);
        EXPECT_TRUE(dlg->info->eltenimsencer && dlg->info->projectrenamed && !dlg->info->fromautomatic);
        dlg->CancelWait();
    }
    EXPECT_EQ(cancels, 3);
}

// Without FOnOk a count of zero keeps the wait polling.
TEST_F(WaitUploads, WithoutOkZeroKeepsPolling)
{
    show(TInfoWaitUploads(), false);
    EXPECT_TRUE(dlg->T->isActive());
    EXPECT_EQ(dlg->T->interval(), 2000);
    dlg->TTimer();
    EXPECT_TRUE(dlg->T->isActive());
    EXPECT_EQ(dlg->LPending()->text(), "Quedan 0 archivos");
    EXPECT_TRUE(dialogShown(dlg));
    EXPECT_EQ(oks, 0);
}

// Cancel twice: one FOnCancel, the overlay gone.
TEST_F(WaitUploads, CancelTwiceFiresOnce)
{
    show(TInfoWaitUploads(), false);
    QTest::mouseClick(dlg->BCancel(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialogShown(dlg));
    EXPECT_FALSE(dlg->T->isActive());
    dlg->BCancelClick();
    EXPECT_EQ(cancels, 1);
}

// The count falls as the laboratory receives the photos; at zero FOnOk.
TEST_F(WaitUploads, CountFallsAsTheServerReceivesTheUploads)
{
    session->hybernateuploader();
    for (const char *name : {"a.png", "bb.png", "ccc.png"})
        queuePhoto(name);
    show(TInfoWaitUploads(false, fa_compra, false, false, "", 0, false));
    EXPECT_EQ(dlg->LPending()->text(), "Quedan 3 archivos");
    WindowTestEnvironment::screenshot(main, "filesleft");
    session->unhybernateuploader();
    QList<int> seen{3};
    ASSERT_TRUE(waitFor([&] {
        dlg->TTimer();
        const int n = dlg->LPending()->text().section(' ', 1, 1).toInt();
        if (n != seen.last())
            seen << n;
        return oks == 1;
    })) << dlg->LPending()->text().toStdString();
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i], seen[i - 1]);
    EXPECT_EQ(seen.last(), 0);
    EXPECT_EQ(server->requests("PutLocalResource").size(), 3);
    EXPECT_FALSE(dlg->T->isActive());
}

// Failures: without an uploader (-1), and photos that failed; polling goes
// on either way.
TEST_F(WaitUploads, FailureTexts)
{
    server->setFile("ExistsLocalResource.txt", "maybe");
    queuePhoto("a.png");
    ASSERT_TRUE(waitFor([&] {
        bool error = false;
        session->GetPendingtoUpload(error);
        return error;
    }));
    show(TInfoWaitUploads());
    // Init gave the failed photo a fresh start; it fails again.
    ASSERT_TRUE(waitFor([&] {
        dlg->TTimer();
        return dlg->LPending()->text().startsWith("No es posible");
    }));
    EXPECT_EQ(dlg->LPending()->text(),
              "No es posible guardar el proyecto online\r\nComprueba tu conexión y vuelve a intentarlo");
    EXPECT_TRUE(dlg->T->isActive());
    WindowTestEnvironment::screenshot(main, "failed");

    TUploader *uploader = session->putter;
    session->putter = nullptr; // the uploader has gone
    dlg->TTimer();
    session->putter = uploader;
    EXPECT_EQ(dlg->LPending()->text(),
              "No es posible guardar el proyecto online\r\nReinicia la aplicación para volverlo a intentar");
    EXPECT_TRUE(dlg->T->isActive());
    EXPECT_EQ(oks, 0);
    dlg->CancelWait();
}

// A second wait with another action shows its own texts, also once the
// session has translated the dialog.
TEST_F(WaitUploads, ASecondWaitShowsItsOwnTexts)
{
    show(TInfoWaitUploads(false, fa_compra, false, false, "", 0, false), false);
    dlg->CancelWait();
    show(TInfoWaitUploads(), false);
    EXPECT_EQ(dlg->L1()->text(),
              "Terminando de guardar proyecto online...\r\n(Puedes continuar con este proceso en otro momento)");
    dlg->CancelWait();
}

// The start-up makes one wait dialog: the main window's, which the window
// table keeps.
TEST(WaitUploadsStartup, OneDialogForTheWholeRun)
{
    WindowTestEnvironment env;
    createStartupWindows();
    int count = 0;
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<TWNDWaitUploads *>(w))
            ++count;
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(programWindowAs<TWNDWaitUploads>("TWNDWaitUploads"));
    freeAllProgramWindows();
    delete wndscreencontroller();
}
