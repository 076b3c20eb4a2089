// What every widget test needs: one application object for the whole run, of
// the program's own class, with the window's fonts and floating-point
// environment; a configuration folder of its own (XDG_CONFIG_HOME, empty at
// the start), so that a test can see what the program writes there; and
// QStrings printed readably in failure messages.
#pragma once

#include <memory>
#include <ostream>

#include <QApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/FloatEnvironment.h"
#include "support/QtFiles.h"
#include "ui/common/Application.h"
#include "ui/common/Fonts.h"

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        configHome_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(configHome_->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome_->path()));
        static int argc = 1;
        static char name[] = "tscsim-test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<ui::TApplication>(argc, argv);
        ui::InstallFontSubstitutions();
        model::SetFloatEnvironment();
    }
    void TearDown() override
    {
        application_.reset();
        configHome_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> configHome_;
    std::unique_ptr<ui::TApplication> application_;
};

[[maybe_unused]] inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
