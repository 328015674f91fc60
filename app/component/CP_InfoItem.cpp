/*
 * Hands the couple reading's information text, split by splitTitle, to InfoPanel.
 */
#include "component/CP_InfoItem.h"

#include "content/Content.h"

CP_InfoItem::CP_InfoItem() : InfoPanel(splitTitle(content::cpInfoText())) {}
