#include "ui/FrmTavrel.h"

TFormTavrel::TFormTavrel() { setWindowTitle("FormTavrel"); }
