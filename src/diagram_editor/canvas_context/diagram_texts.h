// The fixed layer texts shared by the note page controller, the layers and tests.
#pragma once
#include <QByteArray>

namespace diagram_texts {
// The text of an empty layer (UTF-8, as the layers are stored).
inline const QByteArray emptyDiagramData = QByteArrayLiteral(R"({"components":[],"links":[]})");

// The default mind map: a central topic "111111" with one branch "222222".
inline const QByteArray defaultMindData = QByteArrayLiteral(
    R"({"components":[)"
    R"({"id":"111111","position":[521.5,363.0],"size":[165.0,70.0],"min_size":[165.0,70.0],"leve":1,"isShow":1,)"
    R"("direction":"leftRight","theme":"color","type":"round_rect","z_order":1,"parent_id":null,)"
    R"("children_ids":["222222"],"connections":[{"type":0,"connection_id":"f8fbd4d6-60eb-4278-9d13-94bb732ece81",)"
    R"("other_component_id":"222222"}],"dynamic_data":{"color":"4278190632","textColor":"4294967295",)"
    R"("borderColor":"4278190632","childColor":"4278190080","lineColor":"4278190080","text":"中心主题",)"
    R"("textBold":true,"isChildrenOpen":true,"textSize":18.0,"theme":"dark","borderWidth":3.0,)"
    R"("textAlignment":"Alignment.center"}},)"
    R"({"id":"222222","position":[793.5,375.5],"size":[110.0,45.0],"min_size":[110.0,45.0],"leve":2,"isShow":1,)"
    R"("direction":"right","theme":"color","type":"round_rect","z_order":2,"parent_id":"111111",)"
    R"("children_ids":[],"connections":[{"type":1,"connection_id":"f8fbd4d6-60eb-4278-9d13-94bb732ece81",)"
    R"("other_component_id":"111111"}],"dynamic_data":{"color":"4294717738","textColor":"4294967295",)"
    R"("borderColor":"4294717738","childColor":"4294825687","lineColor":"4294717738","text":"分支主题",)"
    R"("textBold":false,"isChildrenOpen":true,"textSize":16.0,"theme":"dark","borderWidth":2.0,)"
    R"("textAlignment":"Alignment.center"}}],)"
    R"("links":[{"id":"f8fbd4d6-60eb-4278-9d13-94bb732ece81","source_component_id":"111111",)"
    R"("target_component_id":"222222","type":"normal","start_point":null,"end_point":null,)"
    R"("link_style":{"line_type":0,"arrow_type":0,"back_arrow_type":0,"arrow_size":5.0,"back_arrow_size":5.0,)"
    R"("line_width":3.0,"labelText":"","color":"4294717738"},)"
    R"("link_points":[[686.5,398.0],[713.25,398.0],[793.5,398.0]]}]})");
}  // namespace diagram_texts
