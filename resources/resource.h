// Resource ids shared by the .rc files and the code.
#pragma once

#define IDI_KESTRIX 1

// Wizard pages: one frame, the watermark bitmap control 110 at the left of each
#define IDD_WELCOME 1
#define IDD_READY 2
#define IDD_DIRECTORIES 4
#define IDD_EXAMPLES 5
#define IDC_WATERMARK 110
// Welcome and ready pages: the heading (in the title font) and two texts
#define IDC_PAGE_HEADING 101
#define IDC_PAGE_TEXT 102
#define IDC_PAGE_NOTE 104
// Directories page
#define IDC_DIRS_TEXT 101
#define IDC_DIRS_INSTALL_LABEL 102
#define IDC_DIRS_MENU_LABEL 103
#define IDC_DIRS_INSTALL_EDIT 104
#define IDC_DIRS_MENU_EDIT 105
#define IDC_DIRS_INSTALL_BROWSE 106
#define IDC_DIRS_MENU_BROWSE 107
// Example-projects page: the text; its check boxes are 105, 205, 305, 405, 505 (ExampleSets)
#define IDC_EXAMPLES_TEXT 101
#define IDC_EXAMPLES_IDE 105
#define IDC_EXAMPLES_VC 205
#define IDC_EXAMPLES_BORLAND 305
#define IDC_EXAMPLES_WATCOM 405
#define IDC_EXAMPLES_DELPHI 505
// The watermark: a bitmap named WATERMRK (the controls' text "watermrk" names it), and the same
// picture with twice the pixels each way, for screens of more than 96 dots per inch
#define IDB_WATERMARK_NAME "WATERMRK"
#define IDB_WATERMARK_2X_NAME "WATERMRK2X"

// Progress window
#define IDD_PROGRESS 7
#define IDC_PROGRESS_TEXT 101
#define IDC_PROGRESS_PHASE 102

// Replace question
#define IDD_CONFIRM 6
#define IDC_CONFIRM_NO 101
#define IDC_CONFIRM_YES 102
#define IDC_CONFIRM_YES_ALL 103
#define IDC_CONFIRM_ABORT 104
#define IDC_CONFIRM_HEADING 105
#define IDC_CONFIRM_OLD 106
#define IDC_CONFIRM_WITH 107
#define IDC_CONFIRM_NEW 108

// The payload: numeric type 1000, numeric name 1
#define RT_KX_PAYLOAD 1000
#define IDR_KX_PAYLOAD 1
