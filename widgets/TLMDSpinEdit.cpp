#include "widgets/TLMDSpinEdit.h"

TLMDSpinEdit::TLMDSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    setWrapping(false);
}
