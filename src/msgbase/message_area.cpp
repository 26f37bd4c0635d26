/*
 * Gives the interface its virtual destructor, through which MessageAreaRef destroys any kind.
 */
#include "msgbase/message_area.h"

MessageArea::~MessageArea() = default;
