/*
 * Exercises the theme objects in memory: the id lists of a part, the constants and starting values
 * of a theme, the choice of text by language, and the teardown. A TWebMainTheme holds its themes
 * in L and each theme points back through pare, by which its name and desc follow the language
 * function given to the main theme. The tests make that link by hand in both directions.
 * Destroying the main theme also ends its themes, and the last test pins the order of the notices.
 */
#include "uwebtheme.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Theme, PartListsTakeIdsInOrderWithoutDuplicateCheck)
{
    TThemePart p;
    // The flag chooses the list: false goes to the Simples list, true to the Dobles list. Ids are
    // appended as they come, so the repeated B2 stands twice.
    p.AddBackground("B1", false);
    p.AddBackground("B2", true);
    p.AddBackground("B2", true);
    p.AddTemplate("T1", false);
    p.AddTemplate("T2", true);
    p.AddClipart("C");
    p.AddMask("M");
    p.AddFrame("F");
    p.AddFrame("F");
    EXPECT_EQ(p.LBackgroundsSimples, QStringList{"B1"});
    EXPECT_EQ(p.LBackgroundsDobles, (QStringList{"B2", "B2"}));
    EXPECT_EQ(p.LTemplatesSimples, QStringList{"T1"});
    EXPECT_EQ(p.LTemplatesDobles, QStringList{"T2"});
    EXPECT_EQ(p.LClipArts, QStringList{"C"});
    EXPECT_EQ(p.LMasks, QStringList{"M"});
    EXPECT_EQ(p.LFrames, (QStringList{"F", "F"}));
}

TEST(Theme, ConstantsAndVariables)
{
    // A new theme: no constants, two empty parts of its own.
    TWebTheme t;
    EXPECT_FALSE(t.lineal || t.fixedpalete);
    EXPECT_TRUE(t.fixedpaletestr.isEmpty());
    EXPECT_FALSE(t.ico_stream || t.image_stream || t.voidima_stream || t.background_stream);
    EXPECT_TRUE(t.LConstants.isEmpty() && t.Lname.isEmpty() && t.Ldesc.isEmpty());
    ASSERT_TRUE(t.tapa && t.cos);
    // Two separate objects, so filling the lists of one part does not change the other.
    EXPECT_NE(t.tapa.get(), t.cos.get());

    const TThemePart &p = *t.tapa;
    EXPECT_FALSE(p.override_bck_color || p.override_filet_color || p.override_text_color || p.force_filet);
    EXPECT_EQ(p.override_bck_color_value, 0);
    EXPECT_EQ(p.override_filet_color_value, 0);
    EXPECT_EQ(p.override_text_color_value, 0);
    EXPECT_EQ(p.force_filet_value, 1);
    EXPECT_TRUE(p.backgroundsimples_predef.isEmpty() && p.templatesdobles_predef.isEmpty());
    for (const QStringList *l : {&p.LBackgroundsSimples, &p.LBackgroundsDobles, &p.LClipArts, &p.LMasks, &p.LFrames,
                                 &p.LTemplatesSimples, &p.LTemplatesDobles})
        EXPECT_TRUE(l->isEmpty());

    EXPECT_FALSE(t.TeVariablesBuides());
    t.Addconstant("#CALENDARYEAR#", "2025", "Año de inicio", 0, wc_fixed);
    EXPECT_FALSE(t.TeVariablesBuides()); // fixed ones are not for the user

    // The empty value makes no difference: one constant of a kind other than wc_fixed is enough to
    // turn the answer to true.
    t.Addconstant("#NAME#", "", "Nombre", 20, wc_text);
    EXPECT_TRUE(t.TeVariablesBuides());
    ASSERT_EQ(t.LConstants.size(), 2);

    // Same key: value, desc and kind replaced, maximum length kept.
    TWebConstant *name = t.LConstants[1];
    t.Addconstant("#NAME#", "Ana", "Tu nombre", 5, wc_memo);
    ASSERT_EQ(t.LConstants.size(), 2);
    // The entry is updated in place, so a pointer taken before the call still leads to the current
    // constant.
    EXPECT_EQ(t.LConstants[1], name);
    EXPECT_EQ(name->value, "Ana");
    EXPECT_EQ(name->desc, "Tu nombre");
    EXPECT_EQ(name->tipus, wc_memo);
    EXPECT_EQ(name->maxchars, 20);

    // Keys compare exactly.
    t.Addconstant("#name#", "x", "y", 3, wc_ima);
    ASSERT_EQ(t.LConstants.size(), 3);
    const TWebConstant *added = t.LConstants[2];
    EXPECT_EQ(added->key, "#name#");
    EXPECT_EQ(added->maxchars, 3);
    EXPECT_EQ(added->tipus, wc_ima);
    EXPECT_EQ(added->cropx, 0.0f);
    EXPECT_EQ(added->cropy, 0.0f);
    EXPECT_EQ(added->cropw, 0.0f);
    EXPECT_EQ(added->croph, 0.0f);

    TWebTheme onlyFixed;
    onlyFixed.Addconstant("#CALENDARYEAR#", "2025", "Año de inicio", 0, wc_fixed);
    // The second call changes the kind of the one existing constant from wc_fixed to wc_text, and
    // that alone makes it count.
    onlyFixed.Addconstant("#CALENDARYEAR#", "2026", "Año de inicio", 0, wc_text);
    EXPECT_TRUE(onlyFixed.TeVariablesBuides());
}

TEST(Theme, TextsFollowTheMainThemesLanguage)
{
    QString lang = "EN";
    // The function reads lang by reference at each call, so assigning lang later switches the
    // texts without touching the themes.
    TWebMainTheme main([&] { return lang; });
    auto *t = new TWebTheme;
    t->pare = &main;
    main.L.append(t);
    main.Lname = t->Lname = {{"ES", "Bodas"}, {"EN", "Weddings"}};
    main.Ldesc = t->Ldesc = {{"ES", "Para bodas"}, {"EN", ""}};
    EXPECT_EQ(main.name(), "Weddings");
    EXPECT_EQ(t->name(), "Weddings");
    EXPECT_EQ(t->desc(), "Para bodas"); // empty text: the first one stands
    lang = "ES";
    EXPECT_EQ(main.desc(), "Para bodas");
    EXPECT_EQ(t->name(), "Bodas");
}

TEST(Theme, DestructionNoticesComeFirstAndJobsAreDetached)
{
    QStringList order;
    WebResourcePtr queued;
    {
        TWebMainTheme main(nullptr);
        auto *t = new TWebTheme;
        t->pare = &main;
        main.L.append(t);
        t->Addconstant("#A#", "", "", 0, wc_text);
        t->background_stream = std::make_shared<TWebResource>(
            "http://lab/b", [](TObject *, bool) {}, t, "");
        queued = t->background_stream;
        // Each notice runs while its object is still whole: the main theme still has its theme in
        // L, and the theme still has its constant. A handler may therefore read the contents.
        main.setOnfree([&](TObject *sender) {
            EXPECT_EQ(sender, &main);
            EXPECT_EQ(main.L.size(), 1);
            order << "main";
        });
        t->setOnfree([&](TObject *) {
            EXPECT_EQ(t->LConstants.size(), 1);
            order << "theme";
        });
    }
    EXPECT_EQ(order, (QStringList{"main", "theme"}));
    // The job lives on through queued with its callback and p cleared, so finishing it later
    // cannot reach the destroyed theme.
    EXPECT_FALSE(queued->hasOnGetted());
    EXPECT_EQ(queued->p, nullptr);
}
