#pragma once
// A data object that carries a text.

#include "BaseMHODElement.h"

class StringMHOD : public BaseMHODElement {
public:
  virtual QString Data() const { return {}; }
};
