#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Checks that the test main runs after every test, once its fixture is gone.
// A check returns what the test left behind ("the sleep hook is still set"),
// or an empty text, and puts it back so that the next test starts clean.
// The foundation's checks come with the test main; each layer above adds its
// own from the support library of its level (levelchecks.cpp), which the tests
// of that level link. Registering a name again replaces the earlier check.
bool registerEndOfTestCheck(const QString &name, std::function<QString()> check);

// "name: what was left" for every check that found something.
QStringList runEndOfTestChecks();

// The foundation's checks; the test main registers them before the tests run.
void registerFoundationChecks();
