// The setup wizard: welcome, directories, example projects and ready pages.
#pragma once

// Shows the wizard and leaves every choice in InstallState; non-zero when the user pressed
// Finish, 0 when the wizard was cancelled.
int RunWizard(void);
