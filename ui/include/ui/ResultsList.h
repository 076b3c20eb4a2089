// The results list's text (Memo1): shown in one pass and read back as the
// user sees it.
//
// A long text, a file of a million lines or a long compute, is laid out the
// way a plain-text edit can hold it quickly: without line wrap (a horizontal
// scroll bar where needed), with its lines gathered a few dozen to a
// paragraph by line separators. A paragraph break costs the edit
// microseconds, a line separator nothing, and both are the same line break
// to the user and in the file saved. A short text is shown exactly as
// setPlainText shows it, wrapped at the list's edge.
#pragma once

#include <QString>

class QPlainTextEdit;

namespace ui {

// Texts of more characters than this are long.
constexpr qsizetype kLongListText = qsizetype(1) << 20;

// Replaces the list's text with `text` ('\n' between lines), as setPlainText
// does: the cursor at the start, nothing to undo, the list unmodified. Pass
// the text moved in: a long text's memory is given back as it goes into the
// list, so the two together never take much more than the list's own copy.
void ShowListText(QPlainTextEdit& list, QString text);

// The list's text as the user sees it: every line break, a paragraph's or a
// Shift+Enter's, as '\n'. Unlike toPlainText() it keeps no-break spaces, so
// a loaded file is saved back byte for byte.
QString ListText(const QPlainTextEdit& list);

}  // namespace ui
