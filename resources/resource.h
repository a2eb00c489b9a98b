// Resource ids shared by the .rc files and the code.
#pragma once

#define IDI_KESTRIX 1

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
