// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWidget>

// Every control of the main window that shows a text; the information fields show the attached board's.
inline constexpr const char* kCaptionedControls[] = {
    "GrpBxDFUDevices", "GrpBxDeviceInfos", "LblProduct",       "LblVersion", "LblFlash", "StcTxtProd",
    "StcTxtVers",      "StcTxtSize",       "GrpBxFlashMemory", "BtnRead",    "BtnWrite", "ChckBxSector1",
    "ChckBxSector2",   "GrpBxMessages",    "LblMessage1",      "LblMessage2"};

// The rectangle in which a control draws its caption, and the caption.
struct CaptionSpace {
    QString text;
    QRect room;
};

inline CaptionSpace captionSpace(const QWidget* control) {
    const QStyle* style = control->style();
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return {label->text(), label->contentsRect()};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool isCheckBox = qobject_cast<const QCheckBox*>(button) != nullptr;
        return {button->text(), style->subElementRect(
                                    isCheckBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents,
                                    &option, button)};
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        // The title's rectangle as the style lays it out, cut to the box.
        const QRect title =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return {box->title(), title.intersected(box->rect())};
    }
    return {};
}
