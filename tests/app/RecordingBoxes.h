// Message boxes that record what they were asked to show and answer OK.
#pragma once

#include <vector>

#include "platform/gui/MessageBoxes.h"

class RecordingBoxes : public IMessageBoxes {
  public:
    RecordingBoxes() { SetMessageBoxes(this); }
    ~RecordingBoxes() override { SetMessageBoxes(nullptr); }
    TMsgButton Show(const TMessageBoxRequest& request) override {
        shown.push_back(request);
        return TMsgButton::OK;
    }
    std::vector<TMessageBoxRequest> shown;
};
