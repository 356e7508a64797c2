#pragma once
// The release-notes window, OAddonechForm: the add-on's notes as a read-only
// rich-text document, shown modally from the main window.

#include "form.h"

namespace installer::win32 {

class TOAddonechForm : public Form {
 public:
  TOAddonechForm();

  void RichMemo1Change();

 protected:
  void Loaded() override;
  void FirstShow() override;
};

extern TOAddonechForm* OAddonechForm;

}  // namespace installer::win32
