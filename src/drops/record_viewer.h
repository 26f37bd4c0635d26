// /VIEW: the full-screen viewer of ZEMOT.USR.
#pragma once

void ViewUserDropFile();
