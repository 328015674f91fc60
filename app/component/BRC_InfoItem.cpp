/*
 * Hands the built-in information text, split by splitTitle, to InfoPanel.
 */
#include "component/BRC_InfoItem.h"

#include "content/Content.h"

BRC_InfoItem::BRC_InfoItem() : InfoPanel(splitTitle(content::infoText())) {}
