#pragma once

#include "platform/ComponentOwner.h"

#include <QObject>
#include <QWidget>

// A top-level window that owns components (see ComponentOwner). The properties that language files name: Caption,
// Hint.
class TForm : public QWidget, public ComponentOwner {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TForm(QWidget* parent = nullptr)
        : QWidget(parent) {}
};

// A frame: a reusable panel of controls placed on a form, owning its own components.
class TFrame : public QWidget, public ComponentOwner {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TFrame(QWidget* parent = nullptr)
        : QWidget(parent) {}
};

// A data module: owns non-visual components only.
class TDataModule : public QObject, public ComponentOwner {
    Q_OBJECT
public:
    explicit TDataModule(QObject* parent = nullptr)
        : QObject(parent) {}
};
